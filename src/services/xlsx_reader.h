#pragma once
// Reads the cell values of a workbook's active sheet from an .xlsx file (Office Open XML):
// the values stored in the file, formulas by their cached results. Hostile files are read
// within fixed limits, so a broken or malicious workbook fails or is cut short, never hangs.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brewnest {

// A workbook that cannot be read; what() is the reason, to be shown after
// "Could not read Excel file: ".
class XlsxReadError : public std::runtime_error {
public:
    explicit XlsxReadError(const std::string &reason)
        : std::runtime_error(reason)
    {
    }
};

struct XlsxCell {
    enum class Kind { Text, Number, Boolean, Error };
    Kind kind = Kind::Text;
    // Text as stored; numbers in their shortest decimal form ("22.5", "20"), booleans
    // "TRUE"/"FALSE", errors as written ("#DIV/0!").
    std::string text;
};

struct XlsxRow {
    int number = 0; // 1-based sheet row number
    // Present cells by 0-based column index, ascending; absent columns are empty cells.
    std::vector<std::pair<int, XlsxCell>> cells;

    const XlsxCell *cell(int column) const;
    // One past the right-most present cell: how far the row reaches.
    int width() const { return cells.empty() ? 0 : cells.back().first + 1; }
};

struct XlsxSheet {
    std::string name;
    // Rows as written in the file, ascending by number; missing rows are empty rows.
    std::vector<XlsxRow> rows;
    // The sheet holds more cell values than XLSX_MAX_CELLS; those past the limit are not in `rows`.
    bool cut_short = false;
};

// Limits that keep a hostile file from exhausting memory or time.
constexpr std::size_t XLSX_MAX_FILE_BYTES = 100u << 20;
constexpr std::size_t XLSX_MAX_PART_BYTES = 64u << 20; // one uncompressed XML part
constexpr std::size_t XLSX_MAX_SHARED_STRINGS = 1'000'000;
constexpr std::size_t XLSX_MAX_CELLS = 200'000; // cells beyond are not read
constexpr int XLSX_MAX_ROW = 1'048'576;
constexpr int XLSX_MAX_COLUMN = 16'384;

// Throws XlsxReadError.
XlsxSheet read_active_sheet(const std::string &path);
XlsxSheet read_active_sheet_from_bytes(std::string_view bytes);

} // namespace brewnest
