// Writing the menu workbook: the blank template and the export of the current menu with
// its photos copied into a folder beside the workbook.

#include "services/menu_file_names.h"
#include "services/menu_import.h"
#include "services/workbook_file.h"

#include "core/utf8_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <filesystem>
#include <set>
#include <stdexcept>

namespace brewnest {

namespace {

const char *const MENU_SHEET = "Menu";
const char *const INSTRUCTIONS_SHEET = "Instructions";
// One width per menu column, in characters, in the order name, category, price, GST, photo. Row
// heights below are in points.
constexpr double MENU_COLUMN_WIDTHS[] = { 22, 14, 10, 10, 18 };
constexpr double INSTRUCTIONS_WIDTH = 96;
constexpr double ROW_HEIGHT = 22;
constexpr double TEMPLATE_HEADER_HEIGHT = 20;

const char *const TEMPLATE_INSTRUCTIONS[] = {
    "How to fill this sheet",
    "1. One menu item per row: Item Name, Category, Price. GST % is optional.",
    "2. Item Name can be Tamil / Hindi / Kannada / English — stored exactly as typed.",
    "3. PHOTOS (permanent method): put image files in an 'images' folder next to this Excel file.",
    "4. In the Photo column type only the file name, e.g. 1.jpg or strong-tea.jpg (not a pasted picture).",
    "5. Example: Item = ஸ்ட்ராங் டீ, Photo = 1.jpg, file = images/1.jpg — this always matches correctly.",
    "6. Do NOT Insert → Pictures into the grid. Floating Excel photos often attach to the wrong row.",
    "7. If Photo is blank, import the item without a picture and add the photo later in POS.",
    "8. Save as .xlsx and import from Admin → Menu Excel (owner login).",
    "9. Delete the sample rows if you do not want them imported.",
};

const char *const EXPORT_INSTRUCTIONS[] = {
    "This file is an export of your current TilloWave menu.",
    "Edit prices or add rows. Photo column = image file name only.",
    "Photos are saved in the sibling folder ending with _images. Keep that folder next to this Excel.",
    "To change a photo: replace the file, or type a new file name in Photo, or add photos in POS.",
    "Do not paste floating pictures into Excel cells — import ignores those.",
    "Import from Admin → Menu Excel.",
};

// Headings take row 0, so both writers start their items at row 1.
void write_headers(lxw_worksheet *sheet)
{
    for (std::size_t column = 0; column < HEADERS.size(); ++column)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), HEADERS[column].c_str(), nullptr);
    for (std::size_t column = 0; column < std::size(MENU_COLUMN_WIDTHS); ++column)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
            MENU_COLUMN_WIDTHS[column], nullptr);
}

// N is deduced from the array, so a line can be added to either text without changing a count.
// Each line gets its own row in the first column. Both writers call this after adding the menu
// sheet, which keeps the menu first in the workbook.
template <std::size_t N> void write_instructions(WorkbookFile &workbook, const char *const (&lines)[N])
{
    lxw_worksheet *sheet = workbook.add_sheet(INSTRUCTIONS_SHEET);
    worksheet_set_column(sheet, 0, 0, INSTRUCTIONS_WIDTH, nullptr);
    for (std::size_t row = 0; row < N; ++row)
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 0, lines[row], nullptr);
}

bool is_blank(const std::optional<std::string> &text)
{
    return !text || trim(*text).empty();
}

// Copies one photo into the export folder under a name no other row of this export uses
// (compared without regard to case, as Windows file names are) and returns that name.
class PhotoFolder {
public:
    // Only stores the path; the folder itself is made by the first add().
    explicit PhotoFolder(QString path)
        : path_(std::move(path))
    {
    }

    // The row number makes clashing names differ. With stem "tea" and extension ".jpg", the first
    // photo becomes tea.jpg, a second one from row 5 tea_5.jpg, and if that is taken too,
    // tea_5_2.jpg. Throws std::runtime_error when the folder, the copy or its file time fails,
    // which ends the export.
    std::string add(const std::string &source, const std::string &item_name, int row)
    {
        if (!QDir().mkpath(path_))
            throw std::runtime_error("cannot create the folder " + path_.toStdString());
        const std::string stem = _safe_stem(item_name.empty() ? std::string("item") : item_name);
        std::string ext = QString::fromStdString(
            file_suffix(QFileInfo(QString::fromStdString(source)).fileName().toStdString()))
                              .toLower()
                              .toStdString();
        // A source name without a suffix gets .jpg; the file's contents are not looked at.
        if (ext.empty())
            ext = ".jpg";
        // The stem "item", which is also what an empty name starts from, says nothing about the
        // row, so it carries the row number from the outset: item_7 for row 7.
        const std::string base = stem == "item" ? "item_" + std::to_string(row) : stem;
        std::string file_name = base + ext;
        for (int attempt = 1; !claim(file_name); ++attempt)
            file_name
                = base + "_" + std::to_string(row) + (attempt > 1 ? "_" + std::to_string(attempt) : "") + ext;

        const QString target = QDir(path_).filePath(QString::fromStdString(file_name));
        // QFile::copy never overwrites, so a file left under this name has to go first. If it
        // cannot be removed, the copy fails and throws.
        QFile::remove(target);
        QFile from(QString::fromStdString(source));
        if (!from.copy(target))
            throw std::runtime_error(
                "cannot copy the photo " + source + ": " + from.errorString().toStdString());
        // The copy keeps the source's modification time. One error code serves both calls: the
        // time is set only if it could be read, so the single check below catches a failure of
        // either.
        std::error_code failure;
        const auto modified = std::filesystem::last_write_time(std::filesystem::u8path(source), failure);
        if (!failure)
            std::filesystem::last_write_time(workbook_fs_path(target), modified, failure);
        if (failure)
            throw std::runtime_error(
                "cannot keep the time of the photo " + source + ": " + failure.message());
        return file_name;
    }

    // True while no photo has claimed a name, which tells the export whether the folder is needed.
    bool empty() const { return used_.empty(); }

private:
    // Records the lower-cased name and returns false when it was already there, so Tea.jpg and
    // tea.jpg count as the same file.
    bool claim(const std::string &file_name)
    {
        return used_.insert(QString::fromStdString(file_name).toLower()).second;
    }

    QString path_;
    std::set<QString> used_;
};

} // namespace

// GST samples are optional; without them the column keeps its heading and empty cells. Returns the
// path it was given.
std::string write_menu_template(const std::string &path, bool include_gst_samples)
{
    WorkbookFile workbook(path);
    lxw_worksheet *menu = workbook.add_sheet(MENU_SHEET);
    write_headers(menu);
    lxw_row_t row = 1;
    for (const SampleRow &sample : SAMPLE_ROWS) {
        worksheet_write_string(menu, row, 0, sample.name.c_str(), nullptr);
        worksheet_write_string(menu, row, 1, sample.category.c_str(), nullptr);
        worksheet_write_number(menu, row, 2, sample.price, nullptr);
        if (include_gst_samples)
            worksheet_write_number(menu, row, 3, sample.gst_percent, nullptr);
        worksheet_write_string(menu, row, 4, sample.photo.c_str(), nullptr);
        ++row;
    }
    // The default height covers the rows without one of their own, including the empty ones still
    // to be filled in; the header row then gets its own, smaller height.
    worksheet_set_default_row(menu, ROW_HEIGHT, LXW_FALSE);
    worksheet_set_row(menu, 0, TEMPLATE_HEADER_HEIGHT, nullptr);
    write_instructions(workbook, TEMPLATE_INSTRUCTIONS);
    workbook.save();
    return path;
}

// Photos are copied while the rows are written, since the Photo cell needs the name the copy ended
// up with. The workbook is saved last, after all copies have succeeded.
std::string write_menu_export(
    const std::string &path, const std::vector<ExportRow> &rows, const std::optional<std::string> &gst_rate)
{
    const QFileInfo target(QString::fromStdString(path));
    const QString folder_name
        = QString::fromStdString(file_stem(target.fileName().toStdString()) + "_images");
    const QString folder_path = QDir(target.absolutePath()).filePath(folder_name);
    // Clears the whole folder of an earlier export, whatever is in it, so that photos of removed
    // or renamed items do not linger beside the new workbook.
    QDir(folder_path).removeRecursively();

    WorkbookFile workbook(path);
    lxw_worksheet *menu = workbook.add_sheet(MENU_SHEET);
    write_headers(menu);
    PhotoFolder photos(folder_path);
    lxw_row_t index = 1;
    for (const ExportRow &item : rows) {
        // Row number as Excel shows it, counting from 1: the first item has index 1 and r 2, below
        // the headings. It goes into photo names, so a name points to its row.
        const int r = static_cast<int>(index) + 1;
        // The item's own rate comes first, then the rate passed for the whole export, then an
        // empty cell. It is written as text, unlike the price.
        const std::string gst
            = !is_blank(item.gst_rate) ? *item.gst_rate : (!is_blank(gst_rate) ? *gst_rate : std::string());
        std::string photo;
        // An item whose photo file is gone is exported with an empty Photo cell instead of
        // stopping the export.
        if (item.image_path && !item.image_path->empty()
            && QFileInfo(QString::fromStdString(*item.image_path)).isFile())
            photo = photos.add(*item.image_path, item.name, r);

        worksheet_set_row(menu, index, ROW_HEIGHT, nullptr);
        worksheet_write_string(menu, index, 0, item.name.c_str(), nullptr);
        // A blank category is exported as "Tea"; any other is written as stored, untrimmed.
        worksheet_write_string(menu, index, 1,
            (trim(item.category).empty() ? std::string("Tea") : item.category).c_str(), nullptr);
        // An item without a price leaves the cell empty, so it cannot be mistaken for a price of
        // 0.
        if (item.price)
            worksheet_write_number(menu, index, 2, workbook_number(*item.price), nullptr);
        worksheet_write_string(menu, index, 3, gst.c_str(), nullptr);
        worksheet_write_string(menu, index, 4, photo.c_str(), nullptr);
        ++index;
    }
    // With no photo copied, no folder should stand beside the workbook, so whatever the first
    // removal left is tried again.
    if (photos.empty())
        QDir(folder_path).removeRecursively();
    write_instructions(workbook, EXPORT_INSTRUCTIONS);
    workbook.save();
    return path;
}

} // namespace brewnest
