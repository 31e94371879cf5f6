/*
 * Checks the menu workbooks the program writes: the template with its samples, and an export of
 * given rows with copies of their photos. The tests write into a TempDir and then look at the
 * result from several sides: the sheet reader gives cell texts and kinds, the raw XML parts give
 * heights and widths, and parse_menu_workbook shows that what was written can be imported again.
 * Folder listings and file times show which photos were copied, that outdated copies are gone and
 * that a failed run leaves nothing half done.
 */
#include "services/menu_import.h"
#include "services/xlsx_package.h"
#include "services/xlsx_reader.h"

#include "golden.h"
#include "temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::read_file;
using brewnest::testing::TempDir;

namespace {

// A fixed moment in the past. A copy that did not take over its source's modification time would
// carry the time of the test run and so differ.
const QDateTime PHOTO_TIME = QDateTime::fromSecsSinceEpoch(1'600'000'000);

// The content includes the file name, so a copy can later be traced to its source. EXPECT is used
// because the ASSERT macros return without a value, which does not compile in a function that
// returns one.
std::string make_photo(const TempDir &dir, const std::string &name)
{
    const std::string path = dir.file("store/" + name);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString("photo " + name));
    // Writes still held in Qt's buffer would reach the file on closing and reset its modification
    // time, so they are flushed before the time is set.
    file.flush();
    EXPECT_TRUE(file.setFileTime(PHOTO_TIME, QFileDevice::FileModificationTime));
    return path;
}

// Hidden entries are listed too, so a temporary file with a leading dot cannot go unnoticed.
// Sorting by name makes the list comparable.
std::vector<std::string> folder_entries(const std::string &path)
{
    std::vector<std::string> names;
    for (const QString &name :
        QDir(QString::fromStdString(path))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// Cell texts of one sheet row, "" for an empty cell, as far as the row reaches.
std::vector<std::string> row_texts(const XlsxSheet &sheet, int number)
{
    for (const auto &row : sheet.rows) {
        // Rows are matched by their number in the sheet, not by their position in the list. A
        // number that is not there gives an empty list.
        if (row.number != number)
            continue;
        // Starting with empty strings fills the gaps: a row with cells in columns 0, 1 and 3 gives
        // four texts, the third of them "".
        std::vector<std::string> texts(static_cast<std::size_t>(row.width()));
        for (const auto &[column, cell] : row.cells)
            texts[static_cast<std::size_t>(column)] = cell.text;
        return texts;
    }
    return {};
}

// A missing part gives empty text, so the find checks on it fail in the ordinary way.
std::string part_of(const std::string &path, const std::string &part)
{
    const std::string bytes = read_file(path);
    return XlsxPackage(QByteArray::fromStdString(bytes)).read_part(part).value_or(QByteArray()).toStdString();
}

} // namespace

TEST(MenuTemplate, ImportsAsTheThreeSamples)
{
    const TempDir dir;
    const std::string path = dir.file("template.xlsx");
    EXPECT_EQ(write_menu_template(path), path);

    MenuImport import = parse_menu_workbook(path);
    ASSERT_EQ(import.rows.size(), 3u);
    const char *names[] = { "Masala Tea", "Ginger Tea", "Samosa" };
    const char *prices[] = { "20.00", "22.00", "15.00" };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(import.rows[i].name, names[i]);
        EXPECT_EQ(import.rows[i].price.to_string(), prices[i]);
        EXPECT_EQ(import.rows[i].gst_rate->to_string(), "5.00");
        EXPECT_FALSE(import.rows[i].image_source);
    }
    EXPECT_EQ(import.rows[2].category, "Snacks");
    // The samples name photos that are not there yet. Such a row is still imported, just without
    // an image, and one message per row tells the user.
    ASSERT_EQ(import.messages.size(), 3u);
    // The header is row 1, so the first sample is row 2.
    EXPECT_EQ(import.messages[0],
        "Row 2 (Masala Tea): photo file not found: 1.jpg. Put it in an 'images' folder "
        "next to the Excel (e.g. images/1.jpg).");

    // Empty files are enough here, because the photos are looked up by name.
    for (const char *photo : { "images/1.jpg", "images/2.jpg", "images/3.jpg" }) {
        QDir().mkpath(QString::fromStdString(dir.file("images")));
        QFile(QString::fromStdString(dir.file(photo))).open(QIODevice::WriteOnly);
    }
    import = parse_menu_workbook(path);
    EXPECT_TRUE(import.messages.empty());
    EXPECT_EQ(
        QFileInfo(QString::fromStdString(*import.rows[1].image_source)).fileName(), QStringLiteral("2.jpg"));

    // With false as second argument the template carries no rates, so the samples import without
    // one. It also replaces the earlier file at the same path.
    write_menu_template(path, false);
    import = parse_menu_workbook(path);
    ASSERT_EQ(import.rows.size(), 3u);
    EXPECT_FALSE(import.rows[0].gst_rate);
}

TEST(MenuTemplate, LaysOutBothSheets)
{
    const TempDir dir;
    const std::string path = write_menu_template(dir.file("template.xlsx"));
    // The workbook has two sheets, and the active one must be the menu: opened at the
    // instructions, the template would show no headers to import.
    const XlsxSheet menu = read_active_sheet(path);
    EXPECT_EQ(menu.name, "Menu");
    EXPECT_EQ(row_texts(menu, 1),
        (std::vector<std::string> { "Item Name", "Category", "Price", "GST %", "Photo" }));
    // List positions and columns count from 0: rows[1] is sheet row 2, column 2 the price and
    // column 3 the GST rate. Both are real numbers here, whereas the export writes its rates as
    // text.
    EXPECT_EQ(menu.rows[1].cell(2)->kind, XlsxCell::Kind::Number);
    EXPECT_EQ(menu.rows[1].cell(3)->kind, XlsxCell::Kind::Number);

    const std::string sheet = part_of(path, "xl/worksheets/sheet1.xml");
    // Heights and widths are checked in the raw XML, since the tests read just texts and kinds
    // through the sheet reader.
    EXPECT_NE(sheet.find("defaultRowHeight=\"22\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<row r=\"1\" spans=\"1:5\" ht=\"20\" customHeight=\"1\">"), std::string::npos)
        << sheet;
    for (const char *width :
        { "width=\"22.7109375\"", "width=\"14.7109375\"", "width=\"10.7109375\"", "width=\"18.7109375\"" })
        EXPECT_NE(sheet.find(width), std::string::npos) << width;
    const std::string instructions = part_of(path, "xl/worksheets/sheet2.xml");
    EXPECT_NE(instructions.find("width=\"96.7109375\""), std::string::npos);
    EXPECT_NE(part_of(path, "xl/workbook.xml").find("name=\"Instructions\""), std::string::npos);
}

TEST(MenuExport, CopiesEachPhotoUnderItsOwnNameAndImportsBack)
{
    const TempDir dir;
    // A photo is named after the item's safe stem, with the extension in lower case. If that stem
    // is the bare fallback "item" or is already taken, ignoring case, the row number is added:
    // "Masala  Tea" in row 7 becomes Masala_Tea_7.jpg. Ignoring case matters on file systems where
    // masala_tea.jpg and Masala_Tea.jpg are one file and the second copy would overwrite the
    // first.
    struct Case {
        std::string name;
        std::string source; // "" for no photo
        std::string photo_cell;
    } cases[] = {
        { "Masala Tea", "a.JPG", "Masala_Tea.jpg" }, // row 2
        { "item", "b", "item_3.jpg" }, // no extension: .jpg
        { "Item", "c.jpg", "Item.jpg" },
        { "!!!", "d.jpg", "item_5.jpg" },
        { "", "e.jpg", "item_6.jpg" },
        { "Masala  Tea", "f.jpg", "Masala_Tea_7.jpg" }, // same stem as row 2
        { "masala tea", "g.jpg", "masala_tea_8.jpg" }, // differs only in case
        { "ஸ்ட்ராங் டீ", "h.webp", "ஸ_ட_ர_ங_ட.webp" },
        { "ஸ்ட்ராங்க் டீ", "i.webp", "ஸ_ட_ர_ங_க_ட.webp" },
        { "Lassi", "", "" },
    };
    std::vector<ExportRow> rows;
    for (const auto &c : cases) {
        const std::string source = c.source.empty() ? std::string() : make_photo(dir, c.source);
        // No rate is given for these rows, so the "5" passed to the export below must appear in
        // each of them.
        rows.push_back({ c.name, "Tea", Decimal::parse("20.50"), std::nullopt,
            source.empty() ? std::nullopt : std::optional<std::string>(source) });
    }
    rows.back().image_path = dir.file("store/gone.jpg"); // a stored path whose file is missing

    const std::string path = dir.file("out/TilloWave_menu.xlsx");
    QDir().mkpath(QString::fromStdString(dir.file("out/TilloWave_menu_images")));
    // The photo folder exists from an earlier export, with a file no row refers to. The new export
    // has to replace the folder's content, not add to it.
    QFile(QString::fromStdString(dir.file("out/TilloWave_menu_images/stale.jpg"))).open(QIODevice::WriteOnly);
    write_menu_export(path, rows, "5");

    const XlsxSheet sheet = read_active_sheet(path);
    std::vector<std::string> expected_files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto texts = row_texts(sheet, static_cast<int>(i) + 2);
        // The case at index i sits in row i + 2, below the header. With no photo the last cell is
        // left out, so the row reaches just four columns. This also holds for Lassi, whose stored
        // path leads nowhere: the export goes on without the photo.
        ASSERT_EQ(texts.size(), cases[i].photo_cell.empty() ? 4u : 5u) << cases[i].name;
        EXPECT_EQ(texts[0], cases[i].name);
        // The price is stored as a number, so 20.50 reads back without its trailing zero.
        EXPECT_EQ(texts[2], "20.5");
        EXPECT_EQ(texts[3], "5");
        if (texts.size() == 5) {
            EXPECT_EQ(texts[4], cases[i].photo_cell);
            expected_files.push_back(cases[i].photo_cell);
            const QFileInfo copy(
                QString::fromStdString(dir.file("out/TilloWave_menu_images/" + cases[i].photo_cell)));
            EXPECT_EQ(copy.lastModified(), PHOTO_TIME) << cases[i].photo_cell;
        }
    }
    // Sorted to match the order of the folder listing.
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(folder_entries(dir.file("out/TilloWave_menu_images")), expected_files); // stale.jpg gone
    // The workbook and its photo folder are all that may remain; leftovers of the writing would
    // show up here.
    EXPECT_EQ(folder_entries(dir.file("out")),
        (std::vector<std::string> { "TilloWave_menu.xlsx", "TilloWave_menu_images" }));

    const MenuImport import = parse_menu_workbook(path);
    // The nameless item is at index 4 and so in row 6. The export writes it as it is, but the
    // import refuses it, leaving one row fewer than there are cases.
    EXPECT_EQ(import.messages, std::vector<std::string> { "Row 6: item name is required." });
    ASSERT_EQ(import.rows.size(), std::size(cases) - 1);
    for (const auto &row : import.rows) {
        if (row.name == "Lassi") {
            EXPECT_FALSE(row.image_source);
            continue;
        }
        ASSERT_TRUE(row.image_source) << row.name;
        const std::string content = read_file(*row.image_source);
        // The names differ at least in spacing or case, so an exact match finds the right case.
        // Comparing the content then proves that similar names did not swap their photos.
        const auto source = std::find_if(
            std::begin(cases), std::end(cases), [&](const Case &c) { return c.name == row.name; });
        EXPECT_EQ(content, "photo " + source->source) << row.name;
        EXPECT_EQ(QFileInfo(QString::fromStdString(*row.image_source)).fileName().toStdString(),
            source->photo_cell);
    }
}

TEST(MenuExport, WritesRatesAsTextAndFillsGaps)
{
    const TempDir dir;
    const std::string path = dir.file("menu.xlsx");
    // Each row has its own gap. Tea has no category and gets "Tea", while its own rate 12.5 wins
    // over the shop's 18. Vada has no price, which leaves the cell empty, and its blank rate
    // counts as none, so 18 is used. Lassi's empty image path means no photo.
    write_menu_export(path,
        { { "Tea", "", Decimal(12), std::string("12.5"), std::nullopt },
            { "Vada", "Snacks", std::nullopt, std::string(" "), std::nullopt },
            { "Lassi", "Drinks", Decimal::parse("30.00"), std::nullopt, std::string() } },
        "18");
    const XlsxSheet sheet = read_active_sheet(path);
    EXPECT_EQ(row_texts(sheet, 2), (std::vector<std::string> { "Tea", "Tea", "12", "12.5" }));
    EXPECT_EQ(row_texts(sheet, 3), (std::vector<std::string> { "Vada", "Snacks", "", "18" }));
    EXPECT_EQ(sheet.rows[1].cell(2)->kind, XlsxCell::Kind::Number);
    // Rates are written as text, prices as numbers.
    EXPECT_EQ(sheet.rows[1].cell(3)->kind, XlsxCell::Kind::Text);
    const std::string xml = part_of(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("<row r=\"2\" spans=\"1:5\" ht=\"22\" customHeight=\"1\">"), std::string::npos) << xml;

    // Without a shop rate there is nothing to fill the gap with, so the rate cell is left out and
    // the row ends after the price.
    write_menu_export(path, { { "Tea", "Tea", Decimal(12), std::nullopt, std::nullopt } });
    EXPECT_EQ(row_texts(read_active_sheet(path), 2), (std::vector<std::string> { "Tea", "Tea", "12" }));
    EXPECT_EQ(folder_entries(dir.path()),
        std::vector<std::string> { "menu.xlsx" }); // no photo folder, no temp file
}

TEST(MenuExport, FailsWithoutLeavingFilesBehind)
{
    const TempDir dir;
    // The target folder is not created on the way; the call throws and leaves no trace.
    EXPECT_THROW(write_menu_template(dir.file("missing/menu.xlsx")), std::runtime_error);
    EXPECT_TRUE(folder_entries(dir.path()).empty());

    // A file where the photo folder belongs: the photo cannot be copied.
    const std::string path = write_menu_template(dir.file("menu.xlsx"));
    // Read before the attempt, to prove afterwards that the failed export did not touch the
    // existing workbook. This calls for the photos to be dealt with before the workbook is
    // replaced.
    const std::string before = read_file(path);
    QFile(QString::fromStdString(dir.file("menu_images"))).open(QIODevice::WriteOnly);
    const std::string photo = make_photo(dir, "tea.jpg");
    EXPECT_THROW(
        write_menu_export(path, { { "Tea", "Tea", Decimal(12), std::nullopt, photo } }), std::runtime_error);
    EXPECT_EQ(read_file(path), before); // the old workbook stands
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string> { "menu.xlsx", "menu_images", "store" }));
}

#ifndef _WIN32
// Workbooks are documents the owner shares: they get the permissions any new file gets.
TEST(MenuExport, WorkbooksGetTheUsualNewFilePermissions)
{
    const TempDir dir;
    // Two masks show that the mode follows the user's setting and is not a fixed value: 0666 &
    // ~022 = 0644 and 0666 & ~027 = 0640. A private temporary file moved into place with mode 0600
    // would fail both.
    for (const mode_t mask : { mode_t(022), mode_t(027) }) {
        // The mask belongs to the whole process. It is put back right after the two writes, ahead
        // of the ASSERT that could leave the test early.
        const mode_t previous = ::umask(mask);
        const std::string template_path = write_menu_template(dir.file("template.xlsx"));
        const std::string export_path = write_menu_export(
            dir.file("export.xlsx"), { { "Tea", "Tea", Decimal(12), std::nullopt, std::nullopt } });
        ::umask(previous);
        for (const std::string &path : { template_path, export_path }) {
            struct stat info { };
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            // Masking with 0777 drops the file type bits that st_mode also holds.
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << path;
        }
    }
}
#endif
