// Report files as other programs read them back: CSV by RFC 4180, workbooks by our reader
// and by the sheet's own XML (formats, frozen header).

#include "services/report_files.h"

#include "core/errors.h"
#include "services/xlsx_package.h"
#include "services/xlsx_reader.h"

#include "golden.h"
#include "spreadsheet_text.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brewnest;
using brewnest::testing::Grid;
using brewnest::testing::parse_csv;
using brewnest::testing::read_file;
using brewnest::testing::TempDir;

namespace {

// Texts that need quoting, non-ASCII text, amounts, counts, a date and an empty cell.
ReportTable sample_table()
{
    // Row cells follow the order of `columns`, and `std::monostate` marks a blank one. The total
    // row is typed in, not summed by the table, so its figures have to be kept in step by hand: 3
    // + 1 + 0 = 4 and 1234.50 + 15 + 0 = 1249.50.
    ReportTable table;
    table.name = "Item sales";
    table.heading = { "Item sales", "Demo Tea Shop" };
    table.columns = { { "Item", CellFormat::Text, 20 }, { "Date", CellFormat::Date, 12 },
        { "Qty", CellFormat::Count, 8 }, { "Amount", CellFormat::Money, 12 } };
    table.rows = {
        { { std::string("ஸ்ட்ராங் டீ"), std::string("2024-05-01"), 3LL, Decimal::parse("1234.5") } },
        { { std::string("Samosa, \"large\""), std::string("2024-05-02"), 1LL, Decimal::parse("15") } },
        { { std::string("Two\nlines"), std::monostate {}, 0LL, Decimal() } },
        { { std::string("Total"), std::monostate {}, 4LL, Decimal::parse("1249.50") },
            ReportRow::Kind::Total },
    };
    return table;
}

std::string cell_text(const XlsxSheet &sheet, int row_number, int column)
{
    // Rows are matched by the number they carry, not by their position in the vector, so a blank
    // row cannot shift the lookup. Row numbers count from 1 as in the sheet, columns from 0. A
    // missing cell gives an empty text, while a missing row gives "no row", so the two failures
    // look different.
    for (const XlsxRow &row : sheet.rows) {
        if (row.number == row_number) {
            const XlsxCell *cell = row.cell(column);
            return cell ? cell->text : std::string();
        }
    }
    return "no row";
}

} // namespace

TEST(ReportCsv, ParsesBackToTheTableWithOneHeaderRow)
{
    const std::string text = report_csv_text(sample_table());
    // This has to be an ASSERT: the three bytes of the UTF-8 mark are cut off below before
    // parsing, which makes sense only when they are there.
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // Checked on the raw text because parsing hides it: the inner quotes are doubled, fields that
    // need no quoting stay bare, 15 is padded to 15.00 and the row ends in CRLF.
    EXPECT_NE(text.find("\"Samosa, \"\"large\"\"\",2024-05-02,1,15.00\r\n"), std::string::npos);
    // The heading lines do not appear in the CSV, so the column titles are the first row. A blank
    // cell becomes an empty field, but a zero is still written, as 0 or 0.00.
    EXPECT_EQ(parse_csv(text.substr(3)),
        (Grid { { "Item", "Date", "Qty", "Amount" }, { "ஸ்ட்ராங் டீ", "2024-05-01", "3", "1234.50" },
            { "Samosa, \"large\"", "2024-05-02", "1", "15.00" }, { "Two\nlines", "", "0", "0.00" },
            { "Total", "", "4", "1249.50" } }));
}

TEST(ReportFiles, AreChosenByExtensionAndReplaceTheTargetWhole)
{
    const TempDir dir;
    // The upper-case extension shows that the format is chosen without regard to case.
    const std::string csv = dir.file("items.CSV");
    QFile old(QString::fromStdString(csv));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older export");
    old.close();
    write_report_file(sample_table(), csv);
    EXPECT_EQ(read_file(csv), report_csv_text(sample_table()));
    // An unknown extension is refused, and the file count at the end also shows that no items.pdf
    // was created.
    EXPECT_THROW(write_report_file(sample_table(), dir.file("items.pdf")), UserError);
    // Only the two files: no temporary file is left beside them.
    write_report_file(sample_table(), dir.file("items.xlsx"));
    // `QDir::Hidden` matters here, since a leftover temporary file with a dot name would otherwise
    // go uncounted.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ReportWorkbook, ReadsBackWithHeadingHeaderAndTypedCells)
{
    const TempDir dir;
    const std::string path = dir.file("items.xlsx");
    write_report_file(sample_table(), path);
    const XlsxSheet sheet = read_active_sheet(path);
    EXPECT_EQ(sheet.name, "Item sales");
    EXPECT_EQ(cell_text(sheet, 1, 0), "Item sales");
    EXPECT_EQ(cell_text(sheet, 2, 0), "Demo Tea Shop");
    // Row 3 is left blank; the header is row 4.
    EXPECT_EQ(cell_text(sheet, 4, 3), "Amount");
    EXPECT_EQ(cell_text(sheet, 5, 0), "ஸ்ட்ராங் டீ");
    // 1 January 2024 is serial 45292 and 1 May comes 121 days later. The ISO text of the table has
    // thus become a number that a spreadsheet can sort and format.
    EXPECT_EQ(cell_text(sheet, 5, 1), "45413"); // 1 May 2024 as a date serial
    // The reader returns the stored number, so there is no padding to two decimals and no
    // thousands separator. Those come from the cell's format, checked below in the styles part.
    EXPECT_EQ(cell_text(sheet, 5, 3), "1234.5");
    EXPECT_EQ(cell_text(sheet, 6, 0), "Samosa, \"large\"");
    // Data starts on row 5, so the fourth row of the table, the total, is on row 8.
    EXPECT_EQ(cell_text(sheet, 8, 2), "4");
    EXPECT_EQ(cell_text(sheet, 8, 3), "1249.5");

    const std::string bytes = read_file(path);
    // The reader gives names and cell values, so the frozen pane and the number formats are looked
    // up in the package's XML instead.
    const XlsxPackage package(QByteArray::fromStdString(bytes));
    // A missing part becomes an empty text, so the searches below fail as ordinary expectations.
    const std::string xml
        = package.read_part("xl/worksheets/sheet1.xml").value_or(QByteArray()).toStdString();
    // A5 is the first cell below the frozen part, which therefore holds the two heading lines, the
    // blank row and the header.
    EXPECT_NE(xml.find("topLeftCell=\"A5\""), std::string::npos) << "header row frozen";
    EXPECT_NE(xml.find("state=\"frozen\""), std::string::npos);
    const std::string styles = package.read_part("xl/styles.xml").value_or(QByteArray()).toStdString();
    EXPECT_NE(styles.find("formatCode=\"#,##0.00\""), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"dd-mm-yyyy\""), std::string::npos);
}
