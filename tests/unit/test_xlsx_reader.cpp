/*
 * Reads fixture workbooks with read_active_sheet() and checks the cells, limits and errors that
 * come back. Most checks turn a cell into a short "kind:text" string through describe(), so that
 * kind and content are compared at once and an absent cell reads "none". Broken files must throw
 * XlsxReadError with a given reason, whereas a sheet with too many cells is returned in part and
 * marked as cut short.
 */
#include "services/xlsx_reader.h"

#include "golden.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace brewnest;
using brewnest::testing::fixture_path;

namespace {

using Kind = XlsxCell::Kind;

// Searches by the row's own number, since absent rows leave gaps and an index would not match. The
// pointer refers into `sheet`, which must outlive it; nullptr means no such row.
const XlsxRow *find_row(const XlsxSheet &sheet, int number)
{
    for (const auto &row : sheet.rows) {
        if (row.number == number)
            return &row;
    }
    return nullptr;
}

// "kind:text" of a cell, or "none".
std::string describe(const XlsxSheet &sheet, int row_number, int column)
{
    const XlsxRow *row = find_row(sheet, row_number);
    // A missing row and a missing cell both end up as "none".
    const XlsxCell *cell = row ? row->cell(column) : nullptr;
    if (!cell)
        return "none";
    // Indexed by the enum's value, so the names must stay in the order of XlsxCell::Kind, and a
    // new kind needs its name here.
    const char *kinds[] = { "text", "number", "boolean", "error" };
    return std::string(kinds[static_cast<int>(cell->kind)]) + ":" + cell->text;
}

XlsxSheet read_xlsx_fixture(const std::string &name)
{
    return read_active_sheet(fixture_path("xlsx/" + name));
}

} // namespace

TEST(XlsxReader, ReadsEveryCellFormOfTheActiveSheet)
{
    const XlsxSheet sheet = read_xlsx_fixture("corpus/cell_forms.xlsx");
    EXPECT_EQ(sheet.name, "Menu"); // the second sheet is the selected one
    // Rows count from 1 as in Excel, columns from 0, so { 3, 2 } is cell C3.
    struct Case {
        int row, column;
        std::string expected;
    } cases[] = {
        { 1, 0, "text:Item Name" }, { 1, 1, "none" }, { 1, 2, "text:Price" },
        { 3, 0, "text:Masala Tea" }, // rich-text runs, phonetic run left out
        { 3, 2, "number:22.5" }, // 2.25E1 by its shortest decimal text
        { 4, 0, "text:Ginger Tea" }, // inline rich text
        { 4, 2, "text:22" }, // a text formula's cached result
        { 5, 0, "boolean:TRUE" }, { 5, 1, "error:#DIV/0!" }, { 5, 2, "number:0.1" }, // no references
        { 7, 1, "none" }, // formula saved without a result
        { 7, 4, "none" }, // shared string index out of range
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(sheet, c.row, c.column), c.expected) << "row " << c.row << " column " << c.column;
    // Rows without an entry are not stored as empty ones: row 2 is simply absent, and the size
    // counts stored rows only.
    ASSERT_EQ(sheet.rows.size(), 5u);
    EXPECT_EQ(find_row(sheet, 2), nullptr);
    // One more than the highest column index: the last cell is in column 2, so the width is 3,
    // although column 1 may be empty.
    EXPECT_EQ(find_row(sheet, 3)->width(), 3);
}

TEST(XlsxReader, ReadsWorkbooksOfOtherWriters)
{
    // Formulas count only through their stored result: one saved without a result gives "none",
    // while =20+2.5 reads as 22.5. A percentage keeps its raw value, so 5% is 0.05.
    const XlsxSheet openpyxl = read_xlsx_fixture("openpyxl_menu.xlsx"); // inline strings
    EXPECT_EQ(openpyxl.name, "Menu");
    EXPECT_EQ(describe(openpyxl, 1, 0), "text:Item Name");
    EXPECT_EQ(describe(openpyxl, 3, 0), "text:ஸ்ட்ராங் டீ");
    EXPECT_EQ(describe(openpyxl, 3, 2), "number:22.5");
    EXPECT_EQ(describe(openpyxl, 5, 3), "number:0.05"); // formatted as a percentage
    EXPECT_EQ(describe(openpyxl, 6, 2), "none"); // formula without a stored result

    const XlsxSheet libreoffice = read_xlsx_fixture("lo_menu.xlsx"); // shared strings
    EXPECT_EQ(libreoffice.name, "Menu");
    EXPECT_EQ(describe(libreoffice, 2, 0), "text:Masala Tea");
    EXPECT_EQ(describe(libreoffice, 3, 2), "number:22.5"); // =20+2.5, cached
    EXPECT_EQ(describe(libreoffice, 4, 3), "number:0.05");
    EXPECT_EQ(describe(libreoffice, 5, 2), "text:15"); // text formula, cached

    EXPECT_EQ(read_xlsx_fixture("openpyxl_instructions_active.xlsx").name, "Instructions");
    EXPECT_EQ(read_xlsx_fixture("lo_instructions_first.xlsx").name, "Instructions");
}

TEST(XlsxReader, RefusesBrokenAndHostileFilesWithAReason)
{
    // `reason` is only the start of the message. The first two end in a colon, after which the
    // detail may vary.
    struct Case {
        const char *file;
        const char *reason;
    } cases[] = {
        { "not_a_zip.xlsx", "the file is not an Excel workbook (.xlsx): " },
        { "truncated_zip.xlsx", "the file is not an Excel workbook (.xlsx): " },
        { "no_workbook.xlsx", "the file has no workbook part (xl/workbook.xml)" },
        { "missing_sheet.xlsx", "sheet \"Menu\" is missing from the file (xl/worksheets/sheet1.xml)" },
        { "truncated_xml.xlsx", "part xl/worksheets/sheet1.xml is not well-formed XML" },
        { "undeclared_entity.xlsx", "part xl/worksheets/sheet1.xml is not well-formed XML" },
        { "entity_expansion.xlsx", "part xl/worksheets/sheet1.xml contains a document type declaration" },
        { "zip_bomb.xlsx", "part xl/worksheets/sheet1.xml is larger than 64 MB when unpacked" },
        { "huge_shared_strings.xlsx", "the shared string table has more than 1000000 entries" },
    };
    for (const auto &c : cases) {
        try {
            read_xlsx_fixture(std::string("corpus/") + c.file);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining files,
            // where FAIL would leave the test.
            ADD_FAILURE() << c.file << " was read";
        } catch (const XlsxReadError &error) {
            // rfind() from position 0 can match only at the start, so 0 means that the message
            // begins with the reason.
            EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << c.file << ": " << error.what();
        }
    }
}

TEST(XlsxReader, ReadsLargeSheetsOnlyUpToItsLimits)
{
    const XlsxSheet many = read_xlsx_fixture("corpus/many_cells.xlsx"); // 250,000 cells
    std::size_t cells = 0;
    for (const auto &row : many.rows)
        cells += row.cells.size();
    // Reading stops at exactly the limit without throwing; cut_short is how a caller learns that
    // cells were left out.
    EXPECT_EQ(cells, XLSX_MAX_CELLS);
    EXPECT_TRUE(many.cut_short);

    const XlsxSheet far = read_xlsx_fixture("corpus/far_cells.xlsx");
    // The column limit is a count, so the last 0-based index is one less. Rows count from 1, so
    // XLSX_MAX_ROW is itself still readable.
    EXPECT_EQ(describe(far, 1, XLSX_MAX_COLUMN - 1), "number:1");
    EXPECT_EQ(find_row(far, 1)->width(), XLSX_MAX_COLUMN);
    EXPECT_EQ(describe(far, XLSX_MAX_ROW, 0), "number:3");
    EXPECT_EQ(find_row(far, XLSX_MAX_ROW + 1), nullptr);
    // Using the last allowed row and column does not by itself count as being cut short.
    EXPECT_FALSE(far.cut_short);
}

TEST(XlsxReader, ReportsAFileThatCannotBeOpened)
{
    const brewnest::testing::TempDir dir;
    // An absent file raises the same type as a malformed one, so one catch covers both.
    EXPECT_THROW(read_active_sheet(dir.file("missing.xlsx")), XlsxReadError);
}
