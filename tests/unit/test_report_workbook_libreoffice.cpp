// Report workbooks must open in LibreOffice Calc: converted to CSV by soffice, the cells read
// as the accountant sees them (number formats applied).

#include "services/report_files.h"

#include "spreadsheet_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace brewnest;
using brewnest::testing::Grid;
using brewnest::testing::sheets_in_libreoffice;
using brewnest::testing::TempDir;

TEST(ReportWorkbookInLibreOffice, OpensWithFormattedCells)
{
    const TempDir dir;
    ReportTable table;
    table.name = "Bill register";
    table.heading = { "Bill register", "GSTIN: 33ABCDE1234F1Z5" };
    // The widths are left out here, and the money column comes before the count, so formats have
    // to follow the column definitions and not a fixed position.
    table.columns = { { "Bill number", CellFormat::Text }, { "Date", CellFormat::Date },
        { "Gross", CellFormat::Money }, { "Qty", CellFormat::Count } };
    table.rows = {
        { { std::string("T-0001"), std::string("2024-05-01"), Decimal::parse("1234.5"), 2LL } },
        { { std::string("Total sales (1 bills)"), std::monostate {}, Decimal::parse("1234.50"), 2LL },
            ReportRow::Kind::Total },
    };
    const std::string path = dir.file("register.xlsx");
    write_report_file(table, path);
    const auto sheets = sheets_in_libreoffice(path, dir, true);
    // The assertion guards the lookup by name below, where `at` throws if the sheet is not called
    // after `table.name`.
    ASSERT_EQ(sheets.size(), 1u);
    // Short rows are padded to four columns, and row 3 is the blank one between heading and
    // header. The typed cells show their formats: the ISO date reads 01-05-2024 and 1234.5 reads
    // 1,234.50, while the count stays a plain 2.
    EXPECT_EQ(sheets.at("Bill register"),
        (Grid { { "Bill register", "", "", "" }, { "GSTIN: 33ABCDE1234F1Z5", "", "", "" }, { "", "", "", "" },
            { "Bill number", "Date", "Gross", "Qty" }, { "T-0001", "01-05-2024", "1,234.50", "2" },
            { "Total sales (1 bills)", "", "1,234.50", "2" } }));
}
