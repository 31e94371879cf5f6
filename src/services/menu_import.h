#pragma once
// The Excel menu workbook: the blank template, the export of the current menu with its
// photo folder, and the import that turns the active sheet into validated menu rows with
// their photo files and a message per problem row. Touches neither the store nor the service.

#include "core/decimal.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brewnest {

struct XlsxSheet;

inline const std::array<std::string, 5> HEADERS = { "Item Name", "Category", "Price", "GST %", "Photo" };

struct SampleRow {
    std::string name;
    std::string category;
    int price;
    int gst_percent;
    std::string photo;
};
inline const std::array<SampleRow, 3> SAMPLE_ROWS = { {
    { "Masala Tea", "Tea", 20, 5, "1.jpg" },
    { "Ginger Tea", "Tea", 22, 5, "2.jpg" },
    { "Samosa", "Snacks", 15, 5, "3.jpg" },
} };

// Tried in this order when a photo is looked up without an extension.
inline const std::array<std::string, 5> IMAGE_EXTS = { ".jpg", ".jpeg", ".png", ".webp", ".bmp" };

struct ImportRow {
    std::string name;
    std::string category;
    Decimal price; // two places, above 0
    std::optional<Decimal> gst_rate; // two places, 0 to 40
    std::optional<std::string> image_source;
};

struct MenuImport {
    std::vector<ImportRow> rows;
    std::vector<std::string> messages; // in row order
};

// One item of an export, as the store holds it.
struct ExportRow {
    std::string name;
    std::string category;
    std::optional<Decimal> price;
    std::optional<std::string> gst_rate; // the item's stored rate text
    std::optional<std::string> image_path; // the item's stored photo path
};

// Both writers replace the workbook at `path` whole and return `path`; they throw
// std::runtime_error when a file cannot be written or a photo cannot be copied.
std::string write_menu_template(const std::string &path, bool include_gst_samples = true);
// `gst_rate` is the shop's default rate text, written where an item has none.
std::string write_menu_export(const std::string &path, const std::vector<ExportRow> &rows,
    const std::optional<std::string> &gst_rate = std::nullopt);

// Throws XlsxReadError when the file is not a readable workbook; row problems are messages.
MenuImport parse_menu_workbook(const std::string &path);
MenuImport parse_menu_sheet(const XlsxSheet &sheet, const std::string &excel_path);

// The photo file for an item: `raw` is the Photo cell as text (or none).
std::optional<std::string> resolve_item_image(
    const std::string &excel_path, const std::string &item_name, const std::optional<std::string> &raw);

// The most common rate among the rows that have one (the first seen on a tie), or none.
std::optional<Decimal> pick_shop_gst_rate(const std::vector<ImportRow> &rows);

// The file-name form of an item name: runs of characters other than Unicode word characters
// and "-" become "_", "_" trimmed from both ends, "item" when nothing is left.
std::string _safe_stem(const std::string &name);
// Header cell -> key: trimmed, lower-cased, without "%", "." and spaces.
std::string _norm_header(const std::optional<std::string> &value);
// Field ("name", "category", "price", "gst", "image") -> 0-based column; the right-most wins.
std::map<std::string, int> _header_map(const std::vector<std::optional<std::string>> &header_cells);

} // namespace brewnest
