// tillowave-pos: the counter application.
#include "db/local_db.h"
#include "ui/theme/brand.h"
#include "workflows/data_paths.h"
#include "ui/shell/pos_window.h"
#include "ui/theme/theme_lumo.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    using namespace brewnest;
    QApplication app(argc, argv);
    // Fixed once for the run; the executable's folder needs the application object.
    const DataLocations where
        = resolve_data_locations(current_run_place(), QProcessEnvironment::systemEnvironment());

    QApplication::setApplicationName(QStringLiteral("TilloWave POS"));
    QApplication::setWindowIcon(app_icon());
    // The sheet is laid over Fusion, so the style comes first.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(APP_STYLESHEET);

    LocalDB db(where.db_path.toStdString());
    db.seed_demo_menu_if_empty();

    PosWindow window(db, where.receipts);
    window.showMaximized();
    return app.exec();
}
