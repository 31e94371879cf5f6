/*
 * Writes a workbook through a uniquely named hidden file in the target's folder. The constructor
 * claims that file and hands its name to libxlsxwriter, callers add sheets and formats, and save()
 * writes the content and renames the file onto the target. Until save() succeeds, the destructor
 * removes the temporary file.
 */
#include "services/workbook_file.h"

#include <QFileInfo>
#include <QUuid>

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace brewnest {

std::filesystem::path workbook_fs_path(const QString &path)
{
    return std::filesystem::u8path(path.toStdString());
}

// Goes through the decimal text so the result is the double nearest to the written amount;
// from_chars ignores the locale's decimal comma.
double workbook_number(const Decimal &value)
{
    const std::string text = value.to_string();
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

WorkbookFile::WorkbookFile(const std::string &path)
    : path_(QFileInfo(QString::fromStdString(path)).absoluteFilePath())
    , temp_(QFileInfo(path_).absolutePath() + QStringLiteral("/.tillowave-")
          + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".xlsx"))
{
    if (!temp_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("cannot write in " + QFileInfo(path_).absolutePath().toStdString() + ": "
            + temp_.errorString().toStdString());
    // Opening only claimed the name; the library opens the file again by name.
    temp_.close();
    workbook_ = workbook_new(temp_.fileName().toUtf8().constData());
    if (!workbook_) {
        // The destructor does not run when a constructor throws, so the file is removed here.
        temp_.remove();
        throw std::runtime_error("cannot create the workbook " + path);
    }
}

WorkbookFile::~WorkbookFile()
{
    if (workbook_)
        lxw_workbook_free(workbook_);
    if (!saved_)
        temp_.remove();
}

lxw_worksheet *WorkbookFile::add_sheet(const char *name)
{
    lxw_worksheet *sheet = workbook_add_worksheet(workbook_, name);
    if (!sheet)
        throw std::runtime_error(std::string("cannot add the sheet ") + name);
    return sheet;
}

lxw_format *WorkbookFile::add_format()
{
    return workbook_add_format(workbook_);
}

void WorkbookFile::save()
{
    // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
    // check to keep the destructor from freeing it again.
    const lxw_error error = workbook_close(workbook_);
    workbook_ = nullptr;
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(path_.toStdString() + ": " + lxw_strerror(error));
    std::error_code failure;
    std::filesystem::rename(workbook_fs_path(temp_.fileName()), workbook_fs_path(path_), failure);
    if (failure)
        throw std::runtime_error(path_.toStdString() + ": " + failure.message());
    saved_ = true;
}

} // namespace brewnest
