#pragma once
// An .xlsx workbook written with libxlsxwriter to a temporary file beside its target and
// renamed over it once complete, so a failed save never leaves a half-written workbook behind.
// The temporary file is made as any new file is (the user's umask applies), not private as
// QTemporaryFile makes it, so the saved workbook can be shared like any other document.

#include "core/decimal.h"

#include <QFile>
#include <QString>

#include <xlsxwriter.h>

#include <filesystem>
#include <string>

namespace brewnest {

std::filesystem::path workbook_fs_path(const QString &path);

// A cell number for an amount (workbooks hold doubles).
double workbook_number(const Decimal &value);

class WorkbookFile {
public:
    explicit WorkbookFile(const std::string &path);
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile &) = delete;
    WorkbookFile &operator=(const WorkbookFile &) = delete;

    lxw_worksheet *add_sheet(const char *name);
    lxw_format *add_format();
    // Closes the workbook and renames it over the target; throws std::runtime_error.
    void save();

private:
    QString path_;
    QFile temp_;
    lxw_workbook *workbook_ = nullptr;
    bool saved_ = false;
};

} // namespace brewnest
