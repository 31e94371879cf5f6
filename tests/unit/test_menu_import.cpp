/*
 * Checks how a menu sheet becomes item rows and messages, and the steps behind that: recognising
 * headers, making file name stems, finding photos and choosing the shop's GST rate. Most parsing
 * tests build a sheet in memory with sheet_of, hand it to parse_menu_sheet and flatten the result
 * with summary, so one list comparison covers values, order and messages together. The workbook
 * path passed along then need not exist, as it just tells where photos would be. The photo test
 * creates real files, and the last test reads prepared workbooks.
 */
#include "services/menu_import.h"
#include "services/xlsx_reader.h"

#include "golden.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::fixture_path;
using brewnest::testing::TempDir;

namespace {

using Cells = std::vector<std::optional<std::string>>;

// A sheet of text cells, numbered from row 1; none leaves a cell out.
XlsxSheet sheet_of(const std::vector<Cells> &rows, int first_row = 1)
{
    XlsxSheet sheet;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        XlsxRow row;
        // The row carries its own number, so a sheet can be made to start below row 1 while the
        // list still starts at 0.
        row.number = first_row + static_cast<int>(i);
        for (std::size_t column = 0; column < rows[i].size(); ++column) {
            // A skipped cell leaves a gap and the later ones keep their column. This differs from
            // "", which makes a cell with empty text.
            if (rows[i][column])
                row.cells.emplace_back(
                    static_cast<int>(column), XlsxCell { XlsxCell::Kind::Text, *rows[i][column] });
        }
        sheet.rows.push_back(row);
    }
    return sheet;
}

const Cells FULL_HEADER = { "Item Name", "Category", "Price", "GST %", "Photo" };

// "name|category|price|gst|photo" per row, then the messages.
std::vector<std::string> summary(const MenuImport &import)
{
    // Rows come first and messages after them, whatever order they arose in. "-" stands for a
    // missing rate or photo and so stays distinct from a rate of 0.00.
    std::vector<std::string> lines;
    for (const auto &row : import.rows) {
        lines.push_back(row.name + "|" + row.category + "|" + row.price.to_string() + "|"
            + (row.gst_rate ? row.gst_rate->to_string() : "-") + "|"
            + (row.image_source ? *row.image_source : "-"));
    }
    for (const auto &message : import.messages)
        lines.push_back(message);
    return lines;
}

// The header takes row 1, so the first row passed in is row 2 in the messages. The folder of the
// given path does not exist, so photos named in a cell are not found.
std::vector<std::string> parse_rows(const std::vector<Cells> &rows)
{
    std::vector<Cells> all = { FULL_HEADER };
    all.insert(all.end(), rows.begin(), rows.end());
    return summary(parse_menu_sheet(sheet_of(all), "/nowhere/menu.xlsx"));
}

// ASSERT works here because the function returns void, but it ends just this function, not the
// calling test. The content is arbitrary; the photo search needs the file to exist.
void touch(const std::string &path)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
}

} // namespace

TEST(MenuImport, ValidatesEachRow)
{
    // Values are rounded to two places, halves to the even digit, before the limits are checked.
    // So 20.005 gives 20.00 but 20.015 gives 20.02; 0.004 becomes 0.00 and is refused; 40.004
    // passes as 40.00 while 40.006 becomes 40.01 and fails. 999999999999.995 rounds up to a
    // thirteenth digit and is refused too. Exponents are turned down even where the value would be
    // fine, as with 2E+1.
    struct Case {
        // Cells run from name to photo. A shorter list leaves the rest out, so { "Tea" } has no
        // price cell at all.
        Cells row;
        // Either the imported row or the reason for refusing it. A missing photo gives both, since
        // it does not stop the item. Its message quotes the cell as typed, blanks included, while
        // the suggested path uses the trimmed last component.
        std::vector<std::string> expected;
    } cases[] = {
        { { "  Masala Tea ", "", "20", "", "" }, { "Masala Tea|Tea|20.00|-|-" } },
        { { "Tea", " Snacks ", "22.5", " ", std::nullopt }, { "Tea|Snacks|22.50|-|-" } },
        { { "Tea", "Tea", "20.005" }, { "Tea|Tea|20.00|-|-" } },
        { { "Tea", "Tea", "20.015" }, { "Tea|Tea|20.02|-|-" } },
        { { "Tea", "Tea", "0.004" }, { "Row 2 (Tea): price must be greater than 0." } },
        { { "Tea", "Tea", "-5" }, { "Row 2 (Tea): price must be greater than 0." } },
        { { "Tea", "Tea", "1E-999999" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "1e999999" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "2E+1" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "999999999999.99" }, { "Tea|Tea|999999999999.99|-|-" } },
        { { "Tea", "Tea", "999999999999.995" },
            { "Row 2 (Tea): price must have at most 12 digits before the point." } },
        { { "Tea", "Tea", "1000000000000" },
            { "Row 2 (Tea): price must have at most 12 digits before the point." } },
        { { "TEA\x1bp\x19", "Tea", "20" },
            { "Row 2: item name and category must not contain control characters." } },
        { { "Tea", "Tea\x1dV", "20" },
            { "Row 2: item name and category must not contain control characters." } },
        { { "Tea", "Tea", "20", "1e1" }, { "Row 2 (Tea): invalid GST %." } },
        { { "Tea", "Tea", "abc" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "NaN" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "Infinity" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "1,000" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "₹20" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "100000000000000000000000000" }, { "Row 2 (Tea): invalid price." } }, // 29 digits
        { { "Tea", "Tea", "1E+999999999" }, { "Row 2 (Tea): invalid price." } },
        { { "Tea", "Tea", "20", "40" }, { "Tea|Tea|20.00|40.00|-" } },
        { { "Tea", "Tea", "20", "0" }, { "Tea|Tea|20.00|0.00|-" } },
        { { "Tea", "Tea", "20", "40.004" }, { "Tea|Tea|20.00|40.00|-" } },
        { { "Tea", "Tea", "20", "40.006" }, { "Row 2 (Tea): GST % must be 0–40." } },
        { { "Tea", "Tea", "20", "-1" }, { "Row 2 (Tea): GST % must be 0–40." } },
        { { "Tea", "Tea", "20", "5%" }, { "Row 2 (Tea): invalid GST %." } },
        { { "Tea", "Tea", "20", "0.05" }, { "Tea|Tea|20.00|0.05|-" } }, // a percentage cell's fraction
        { { " ", "Tea", "20" }, { "Row 2: item name is required." } },
        { { std::nullopt, std::nullopt, "20" }, { "Row 2: item name is required." } },
        { { "Tea", "Tea", "20", "5", "missing.jpg" },
            { "Tea|Tea|20.00|5.00|-",
                "Row 2 (Tea): photo file not found: missing.jpg. Put it in an 'images' folder next to the "
                "Excel "
                "(e.g. images/missing.jpg)." } },
        { { "Tea", "Tea", "20", "5", " pics/a.jpg " },
            { "Tea|Tea|20.00|5.00|-",
                "Row 2 (Tea): photo file not found:  pics/a.jpg . Put it in an 'images' folder next to the "
                "Excel "
                "(e.g. images/a.jpg)." } },
    };
    // Each case is parsed as a sheet of its own, so one bad row cannot affect another. The price
    // serves as failure label, and the size check covers the rows that have none.
    for (const auto &c : cases)
        EXPECT_EQ(parse_rows({ c.row }), c.expected) << (c.row.size() > 2 && c.row[2] ? *c.row[2] : "");
}

TEST(MenuImport, SaysWhenTheSheetIsLargerThanItReads)
{
    XlsxSheet sheet = sheet_of({ FULL_HEADER, { "Tea", "Tea", "20" } });
    // Set by hand, which spares the test from building a sheet that large. The rows that were read
    // are kept, and the message comes on top of them.
    sheet.cut_short = true;
    EXPECT_EQ(summary(parse_menu_sheet(sheet, "/nowhere/menu.xlsx")),
        (std::vector<std::string> { "Tea|Tea|20.00|-|-",
            "The sheet holds more than 200000 cells; only the first 200000 were read." }));
}

TEST(MenuImport, NeedsANameAndAPriceHeaderInRowOne)
{
    // A sheet without rows gets its own message, separate from the one about missing headers.
    EXPECT_EQ(summary(parse_menu_sheet(XlsxSheet {}, "m.xlsx")),
        std::vector<std::string> { "Excel sheet is empty." });
    const std::vector<std::string> missing = { "Missing required columns: Item Name and Price." };
    // Headers are looked for in row 1 alone: here that row is blank and the proper headers in row
    // 2 do not count.
    EXPECT_EQ(
        summary(parse_menu_sheet(sheet_of({ {}, { "Item Name", "Price" }, { "Tea", "20" } }), "m.xlsx")),
        missing);
    // The headers come first in the list but are numbered as row 2, which shows that the row
    // number decides and not the position.
    EXPECT_EQ(summary(parse_menu_sheet(sheet_of({ { "Item Name", "Price" }, { "Tea", "20" } }, 2), "m.xlsx")),
        missing);
    // One of the two required headers is not enough, and the message names both even if just one
    // is missing.
    EXPECT_EQ(
        summary(parse_menu_sheet(sheet_of({ { "Item Name", "Category" }, { "Tea", "Tea" } }), "m.xlsx")),
        missing);
}

TEST(MenuImport, RecognisesHeaderSpellingsAndCountsBlankRows)
{
    // Other spellings serve as headers too, and the unknown "Notes" is ignored. With no category
    // column, items go under "Tea". Row 3 still counts, so the nameless item is reported as row 4,
    // the number the user sees in the sheet.
    const XlsxSheet sheet = sheet_of({
        { "Name", "Rate", "Tax", "Img", "Notes" },
        { "Tea", "12", "5" },
        { " ", std::nullopt, "  " }, // blank: skipped silently, still numbered
        { std::nullopt, "20" },
        { "Coffee", "15" },
    });
    EXPECT_EQ(summary(parse_menu_sheet(sheet, "/nowhere/m.xlsx")),
        (std::vector<std::string> {
            "Tea|Tea|12.00|5.00|-", "Coffee|Tea|15.00|-|-", "Row 4: item name is required." }));
}

TEST(MenuImport, MapsHeadersTheRightMostWinning)
{
    // Normalising lowers the case, outside ASCII too, and drops blanks and punctuation: " GST % "
    // becomes "gst". An absent header gives the same empty key as an empty one.
    struct Case {
        std::optional<std::string> header;
        std::string key;
    } keys[]
        = { { "Item Name", "itemname" }, { "ITEM NAME", "itemname" }, { " GST % ", "gst" }, { "Img.", "img" },
              { "Image Path", "imagepath" }, { "", "" }, { std::nullopt, "" }, { "ÇATÉGORY", "çatégory" } };
    for (const auto &c : keys)
        EXPECT_EQ(_norm_header(c.header), c.key);

    // "Amount" in column 1 and "Price" in column 5 both mean the price, and the later one wins,
    // hence 5. Unknown and absent headers get no entry.
    const auto columns
        = _header_map({ "Item", "Amount", std::nullopt, "GST Rate", "Picture", "Price", "Cat", "Other" });
    EXPECT_EQ(columns,
        (std::map<std::string, int> {
            { "name", 0 }, { "price", 5 }, { "gst", 3 }, { "image", 4 }, { "category", 6 } }));
}

TEST(MenuImport, MakesSafeStemsOfItemNames)
{
    // A run of characters that are not word characters or hyphens becomes one underscore, and
    // those at the ends are dropped: "*Ginger Tea (Large)*" gives "Ginger_Tea_Large". Underscores
    // already in the name stay, so "a _b" gets a second one. If nothing is left, the stem is
    // "item", so the result is never empty.
    struct Case {
        std::string name, stem;
    } cases[] = {
        { "Masala Tea", "Masala_Tea" },
        { "*Ginger Tea (Large)*", "Ginger_Tea_Large" },
        { "!!!", "item" },
        { "", "item" },
        { "ஸ்ட்ராங் டீ", "ஸ_ட_ர_ங_ட" }, // vowel signs and viramas are not word characters
        { "  strong-tea  ", "strong-tea" },
        { "x²½", "x²½" },
        { "a__b", "a__b" },
        { "a _b", "a__b" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(_safe_stem(c.name), c.stem) << c.name;
}

TEST(MenuImport, FindsPhotosBesideTheWorkbook)
{
    const TempDir dir;
    const std::string excel = dir.file("menu.xlsx");
    touch(dir.file("images/strong tea.JPG"));
    touch(dir.file("images/1.jpg"));
    touch(dir.file("Images/Masala_Tea.png"));
    touch(dir.file("menu_images/Lassi.webp"));
    touch(dir.file("direct.jpg"));
    touch(dir.file("other/far.bmp"));
    // Photos are returned with their canonical path. The temporary folder may be reached through a
    // symbolic link, so the expected paths are built on its canonical form as well.
    const std::string canonical
        = QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath().toStdString();

    // The cases go from direct to indirect hits: the path in the cell, its last component in the
    // photo folders, and then the item's safe stem. An empty result means that all of these
    // failed.
    struct Case {
        std::string item;
        std::optional<std::string> photo;
        std::optional<std::string> found; // relative to the folder
    } cases[] = {
        { "Tea", "strong tea.JPG", "images/strong tea.JPG" },
        { "Tea", "1", "images/1.jpg" }, // no extension: the known ones are tried
        { "Tea", "direct.jpg", "direct.jpg" },
        { "Tea", "other/far.bmp", "other/far.bmp" },
        { "Tea", "x/y/1.jpg", "images/1.jpg" }, // its last component in the photo folders
        { "Masala Tea", "missing.jpg", "Images/Masala_Tea.png" }, // the item's safe stem answers
        { "Lassi", std::nullopt, "menu_images/Lassi.webp" },
        { "Coffee", "missing.jpg", std::nullopt },
        { "Coffee", std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        const auto found = resolve_item_image(excel, c.item, c.photo);
        EXPECT_EQ(found, c.found ? std::optional<std::string>(canonical + "/" + *c.found) : std::nullopt)
            << c.item << " / " << c.photo.value_or("none");
    }
    // An absolute path is used once its surrounding quotes are removed, and it is compared with
    // the path as given, not with the canonical one.
    const std::string absolute = dir.file("other/far.bmp");
    EXPECT_EQ(resolve_item_image(excel, "Tea", "\"" + absolute + "\""), absolute); // pasted with quotes
}

TEST(MenuImport, PicksTheMostCommonGstRate)
{
    // Rates get two decimals, as the parser delivers them. The comparisons below go by value, so
    // 5.00 equals Decimal(5).
    auto rows_with = [](const std::vector<std::optional<int>> &rates) {
        std::vector<ImportRow> rows;
        for (const auto &rate : rates)
            rows.push_back({ "Tea", "Tea", Decimal(10),
                rate ? std::optional<Decimal>(Decimal(*rate).quantize(2)) : std::nullopt, {} });
        return rows;
    };
    EXPECT_EQ(pick_shop_gst_rate(rows_with({ 5, 12, 12, 5 })), Decimal(5));
    EXPECT_EQ(pick_shop_gst_rate(rows_with({ 18, 5, 5 })), Decimal(5));
    EXPECT_EQ(pick_shop_gst_rate(rows_with({ std::nullopt, 18 })), Decimal(18));
    EXPECT_EQ(pick_shop_gst_rate(rows_with({ std::nullopt })), std::nullopt);
}

TEST(MenuImport, ImportsWorkbooksOfOtherWriters)
{
    const std::string photo_missing
        = "Row 2 (Masala Tea): photo file not found: 1.jpg. Put it in an 'images' "
          "folder next to the Excel (e.g. images/1.jpg).";
    // These files store cells in other ways than our own writer, yet must give the same kind of
    // rows. Lassi's 0.05 is the stored fraction of a percentage cell and is taken as it stands.
    // Coffee is refused without stopping Vada, which comes after it in the result.
    EXPECT_EQ(summary(parse_menu_workbook(fixture_path("xlsx/openpyxl_menu.xlsx"))),
        (std::vector<std::string> {
            "Masala Tea|Tea|20.00|5.00|-", "ஸ்ட்ராங் டீ|Tea|22.50|12.00|-", "Samosa|Snacks|15.00|18.00|-",
            "Lassi|Drinks|30.00|0.05|-", "Vada|Tea|10.25|-|-", photo_missing,
            "Row 6 (Coffee): invalid price.", // formula without a stored result
        }));
    EXPECT_EQ(summary(parse_menu_workbook(fixture_path("xlsx/lo_menu.xlsx"))),
        (std::vector<std::string> { "Masala Tea|Tea|20.00|5.00|-", "ஸ்ட்ராங் டீ|Tea|22.50|12.00|-",
            "Lassi|Drinks|30.00|0.05|-", "Tea|Tea|15.00|-|-", photo_missing }));
    const std::vector<std::string> missing = { "Missing required columns: Item Name and Price." };
    // In both workbooks the sheet that gets read lacks the required headers. The outcome is the
    // usual message and no rows.
    EXPECT_EQ(summary(parse_menu_workbook(fixture_path("xlsx/openpyxl_instructions_active.xlsx"))), missing);
    EXPECT_EQ(summary(parse_menu_workbook(fixture_path("xlsx/lo_instructions_first.xlsx"))), missing);
}
