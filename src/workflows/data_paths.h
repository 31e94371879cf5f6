#pragma once
// Where the user's data lives: the data root, the database file and the receipts folder,
// fixed once at start-up; the move of data left beside an older portable copy; and the
// lookup of the image assets. Inputs (executable folder, environment) are passed in so the
// rules can be checked without a running application.

#include "core/run_place.h"

#include <QProcessEnvironment>
#include <QString>

namespace brewnest {

struct DataLocations {
    QString root;
    QString db_path;
    QString receipts;
};

// The per-user local application-data folder when LOCALAPPDATA gives none.
QString default_local_app_data(const QProcessEnvironment &env);

QString _app_root(const RunPlace &place, const QProcessEnvironment &env);
void _migrate_portable_data(const QString &old_root, const QString &new_root);
QString _resolve_db_path(const QString &root, const RunPlace &place, const QProcessEnvironment &env);
DataLocations resolve_data_locations(const RunPlace &place, const QProcessEnvironment &env);

// The first candidate that exists, else the first candidate; callers test existence.
QString _asset_path(const QString &name, const RunPlace &place);
QString _asset_path(const QString &name);

} // namespace brewnest
