// Import of the menu workbook: header recognition, row validation and its messages, and the
// shop's GST rate among the imported rows.

#include "services/menu_import.h"

#include "services/menu_file_names.h"
#include "services/xlsx_reader.h"

#include "core/amount_rule.h"
#include "core/utf8_text.h"

#include <QString>

#include <utility>

namespace brewnest {

namespace {

// The GST message in parse_menu_sheet spells out 0–40 as text, so a change here needs the same
// change there.
constexpr int MAX_WORKBOOK_GST_RATE = 40; // the workbook's GST column is narrower than the rate rule

// The keys are in the form _norm_header returns, lower case with no spaces, "." or "%"; a key
// written any other way would never match. The values are the field names that cell_text looks up.
// A bare "Rate" means the price, while "GST Rate" means the tax.
const std::map<std::string, std::string> &header_fields()
{
    static const std::map<std::string, std::string> fields = {
        { "itemname", "name" },
        { "name", "name" },
        { "item", "name" },
        { "category", "category" },
        { "cat", "category" },
        { "price", "price" },
        { "rate", "price" },
        { "amount", "price" },
        { "gst", "gst" },
        { "gstrate", "gst" },
        { "gstpercent", "gst" },
        { "tax", "gst" },
        { "image", "image" },
        { "photo", "image" },
        { "picture", "image" },
        { "img", "image" },
        { "imagepath", "image" },
        { "imagefile", "image" },
    };
    return fields;
}

// None covers both a sheet without that column and a row without that cell, so callers treat the
// two alike. `field` must be one of the values in header_fields.
std::optional<std::string> cell_text(
    const XlsxRow &row, const std::map<std::string, int> &columns, const char *field)
{
    const auto column = columns.find(field);
    if (column == columns.end())
        return std::nullopt;
    const XlsxCell *cell = row.cell(column->second);
    return cell ? std::optional<std::string>(cell->text) : std::nullopt;
}

// Text cells holding only white space count as blank, but a cell of another kind makes the row
// non-blank. Such a row goes on to validation and gets a message if its name is missing.
bool is_blank(const XlsxRow &row)
{
    for (const auto &[column, cell] : row.cells) {
        if (cell.kind != XlsxCell::Kind::Text || !trim(cell.text).empty())
            return false;
    }
    return true;
}

// The sign is not a digit: a coefficient of -125 counts as 3.
std::size_t digit_count(const Decimal &value)
{
    std::string digits = value.coefficient().str();
    return digits.size() - (digits.front() == '-' ? 1 : 0);
}

// A cell read as a decimal rounded to two places, half to even; none when it is not plain
// decimal text (no exponent form, as the amount rule asks) or does not fit 28 significant
// digits at two places.
std::optional<Decimal> read_two_places(const std::optional<std::string> &text)
{
    const std::optional<Decimal> plain = text ? read_plain_decimal(trim(*text)) : std::nullopt;
    if (!plain)
        return std::nullopt;
    const Decimal &value = *plain;
    if (value.is_zero())
        return Decimal(0, -2);
    // The power of ten of the leading digit: 12.5 has coefficient 125 and exponent -1, so 3 - 1 -
    // 1 = 1. Testing it first turns away huge values before quantize sees them. At 26 the value
    // has 27 whole digits, and two decimals would make 29, over the limit of 28.
    const long long adjusted = static_cast<long long>(digit_count(value)) - 1 + value.exponent();
    if (adjusted >= Decimal::PRECISION - 2)
        return std::nullopt;
    // Below 0.001 the result is zero whatever the digits are, for example 0.0009 with a leading
    // power of -4.
    if (adjusted < -3)
        return Decimal(0, -2);
    // Rounding can carry into a new digit, so the length is checked again: 26 nines followed by
    // .999 pass the test above, yet round to 27 whole digits plus two decimals.
    Decimal rounded = value.quantize(2);
    if (digit_count(rounded) > static_cast<std::size_t>(Decimal::PRECISION))
        return std::nullopt;
    return rounded;
}

// Gives "Row 4 (Masala Tea): ". It echoes the name, so it is used only after the control character
// check has passed.
std::string row_label(int number, const std::string &name)
{
    return "Row " + std::to_string(number) + " (" + name + "): ";
}

} // namespace

// " GST % " becomes "gst" and "Item Name" becomes "itemname". Other punctuation stays, so
// "item_name" matches no key. A missing cell gives an empty key, which matches nothing either.
std::string _norm_header(const std::optional<std::string> &value)
{
    const QString lowered = QString::fromStdString(trim(value.value_or(std::string()))).toLower();
    QString key;
    for (const QChar ch : lowered) {
        if (ch != QLatin1Char('%') && ch != QLatin1Char('.') && ch != QLatin1Char(' '))
            key += ch;
    }
    return key.toStdString();
}

// Unknown headers are skipped. With "Price" in column 2 and "Amount" in column 5, the later
// assignment leaves price at 5.
std::map<std::string, int> _header_map(const std::vector<std::optional<std::string>> &header_cells)
{
    std::map<std::string, int> columns;
    for (std::size_t i = 0; i < header_cells.size(); ++i) {
        const auto field = header_fields().find(_norm_header(header_cells[i]));
        if (field != header_fields().end())
            columns[field->second] = static_cast<int>(i);
    }
    return columns;
}

// Works down the sheet once. A row that fails a check adds one message and is left out, and the
// rest are still imported. `excel_path` is not opened here; it only tells resolve_item_image where
// to look for photos.
MenuImport parse_menu_sheet(const XlsxSheet &sheet, const std::string &excel_path)
{
    MenuImport result;
    if (sheet.rows.empty()) {
        result.messages.push_back("Excel sheet is empty.");
        return result;
    }
    std::vector<std::optional<std::string>> header_cells;
    const XlsxRow &first = sheet.rows.front();
    // Headers count only in sheet row 1. If the first stored row is a later one, the header list
    // stays empty and the import ends with the missing columns message.
    if (first.number == 1) {
        header_cells.resize(static_cast<std::size_t>(first.width()));
        // Cells are keyed by column, so gaps stay as empty entries and each index is still the
        // real column number. This relies on width() being greater than every key.
        for (const auto &[column, cell] : first.cells)
            header_cells[static_cast<std::size_t>(column)] = cell.text;
    }
    const auto columns = _header_map(header_cells);
    if (!columns.count("name") || !columns.count("price")) {
        result.messages.push_back("Missing required columns: Item Name and Price.");
        return result;
    }

    for (const XlsxRow &row : sheet.rows) {
        if (row.number < 2 || is_blank(row))
            continue;
        // The sheet's own row number, so messages still point at the right row when blank ones
        // were skipped.
        const int i = row.number;
        const std::string name = trim(cell_text(row, columns, "name").value_or(std::string()));
        if (name.empty()) {
            result.messages.push_back("Row " + std::to_string(i) + ": item name is required.");
            continue;
        }
        std::string category = trim(cell_text(row, columns, "category").value_or(std::string()));
        if (category.empty())
            category = "Tea";
        // Not echoed: the control characters are what the message is about.
        if (has_control_character(name) || has_control_character(category)) {
            result.messages.push_back(
                "Row " + std::to_string(i) + ": item name and category must not contain control characters.");
            continue;
        }

        // A missing price cell also ends up here as an invalid price. Rounding comes before the
        // checks below, so 0.004 becomes 0.00 and is refused as not above 0.
        const auto price = read_two_places(cell_text(row, columns, "price"));
        if (!price) {
            result.messages.push_back(row_label(i, name) + "invalid price.");
            continue;
        }
        if (*price <= Decimal(0)) {
            result.messages.push_back(row_label(i, name) + "price must be greater than 0.");
            continue;
        }
        if (amount_fault(*price) != AmountFault::none) {
            result.messages.push_back(row_label(i, name) + "price " + fault_text(amount_fault(*price)) + ".");
            continue;
        }

        // Stays empty for a blank cell, which is different from a rate of 0: pick_shop_gst_rate
        // counts a 0 but skips an empty one.
        std::optional<Decimal> gst_rate;
        const auto gst_text = cell_text(row, columns, "gst");
        if (gst_text && !trim(*gst_text).empty()) {
            gst_rate = read_two_places(gst_text);
            if (!gst_rate) {
                result.messages.push_back(row_label(i, name) + "invalid GST %.");
                continue;
            }
            // Applied to the rounded rate, so 40.004 is judged as 40.00.
            if (gst_rate_fault(*gst_rate, MAX_WORKBOOK_GST_RATE) != AmountFault::none) {
                result.messages.push_back(row_label(i, name) + "GST % must be 0–40.");
                continue;
            }
        }

        const auto photo = cell_text(row, columns, "image");
        // Runs even without a Photo cell, since a file named after the item may exist. A photo
        // that is not found costs only a message; the row is still imported.
        auto image_source = resolve_item_image(excel_path, name, photo);
        if (!image_source && photo && !trim(*photo).empty()) {
            result.messages.push_back(row_label(i, name) + "photo file not found: " + *photo
                + ". Put it in an 'images' folder next to the Excel (e.g. images/"
                + last_path_component(trim(*photo)) + ").");
        }
        result.rows.push_back({ name, std::move(category), *price, gst_rate, std::move(image_source) });
    }
    if (sheet.cut_short)
        result.messages.push_back("The sheet holds more than " + std::to_string(XLSX_MAX_CELLS)
            + " cells; only the first " + std::to_string(XLSX_MAX_CELLS) + " were read.");
    return result;
}

MenuImport parse_menu_workbook(const std::string &path)
{
    return parse_menu_sheet(read_active_sheet(path), path);
}

// Rates 5, 12, 12, 5 give two counts of 2; only a strictly larger count replaces the best, so 5,
// seen first, stays.
std::optional<Decimal> pick_shop_gst_rate(const std::vector<ImportRow> &rows)
{
    std::vector<std::pair<Decimal, int>> counts; // in order of first appearance
    for (const auto &row : rows) {
        if (!row.gst_rate)
            continue;
        auto seen = std::find_if(
            counts.begin(), counts.end(), [&](const auto &entry) { return entry.first == *row.gst_rate; });
        if (seen == counts.end())
            counts.emplace_back(*row.gst_rate, 1);
        else
            ++seen->second;
    }
    std::optional<Decimal> best;
    int best_count = 0;
    for (const auto &[rate, count] : counts) {
        if (count > best_count) {
            best = rate;
            best_count = count;
        }
    }
    return best;
}

} // namespace brewnest
