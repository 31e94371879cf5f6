// tillowave-cli check-menu / menu-template / export-menu: the menu workbook without the
// window, so owners and support staff can check a sheet before importing it.

#include "cli/arguments.h"
#include "cli/command.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "db/local_db.h"
#include "services/menu_import.h"
#include "services/xlsx_reader.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace brewnest::cli {

namespace {

using nlohmann::ordered_json;

// Writes the value as decimal text, so 5.00 stays "5.00" and never passes through a binary float.
// A missing value becomes null, which differs from a rate of "0".
ordered_json decimal_or_null(const std::optional<Decimal> &value)
{
    return value ? ordered_json(value->to_string()) : ordered_json(nullptr);
}

// Works on the workbook alone: no database is opened, so checking a sheet changes nothing in the
// shop's data.
int run_check_menu(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, {}, 1);
    MenuImport import;
    try {
        import = parse_menu_workbook(parsed.positional[0]);
    } catch (const XlsxReadError &error) {
        // Only XlsxReadError gets this wording; any other exception leaves the function as it is.
        throw UserError(std::string("Could not read Excel file: ") + error.what());
    }
    ordered_json rows = ordered_json::array();
    for (const ImportRow &row : import.rows) {
        // The JSON library turns a braced list into an object only when each element is a pair
        // that starts with a string. Keep that shape when adding a field, or the row becomes an
        // array.
        rows.push_back({ { "name", row.name }, { "category", row.category },
            { "price", row.price.to_string() }, { "gst_rate", decimal_or_null(row.gst_rate) },
            { "image_source", row.image_source ? ordered_json(*row.image_source) : ordered_json(nullptr) } });
    }
    const ordered_json result = { { "rows", rows }, { "messages", import.messages },
        { "shop_gst_rate", decimal_or_null(pick_shop_gst_rate(import.rows)) } };
    out << to_json_text(result) << "\n";
    return 0;
}

int run_menu_template(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, {}, 1);
    try {
        // The path is printed only after the writer has returned, so a failed save leaves the
        // output empty and ends in the UserError below.
        out << write_menu_template(parsed.positional[0]) << "\n";
    } catch (const std::runtime_error &error) {
        throw UserError(std::string("Could not save Excel file: ") + error.what());
    }
    return 0;
}

int run_export_menu(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, { "--db" }, 1);
    const auto db_path = parsed.option("--db");
    // An empty --db value gets past this test and is stopped by the next one, since an empty path
    // names no file.
    if (!db_path)
        throw UserError("--db PATH is required");
    // Opening a missing path would create an empty database and export nothing.
    if (!QFileInfo(QString::fromStdString(*db_path)).isFile())
        throw UserError("no database file at " + *db_path);
    LocalDB db(*db_path);
    std::vector<ExportRow> rows;
    // An item whose category has no name to look up is exported under "Tea", so each exported row
    // carries a category.
    for (const ItemRow &item : db.list_items()) {
        Decimal price;
        // try_parse leaves price at 0 when the text is not a number, so priced must decide: such
        // an item is exported without a price and not with a price of 0.
        const bool priced = Decimal::try_parse(item.price, price);
        rows.push_back({ item.name, db.category_name(item.category_id).value_or("Tea"),
            priced ? std::optional<Decimal>(price) : std::nullopt, item.gst_rate, item.image_path });
    }
    try {
        // The shop's rate comes from the database as text and goes along with the rows, each of
        // which carries its own item's rate.
        out << write_menu_export(parsed.positional[0], rows, shop_gst_rate_text(db)) << "\n";
    } catch (const std::runtime_error &error) {
        throw UserError(std::string("Could not save Excel file: ") + error.what());
    }
    return 0;
}

// These objects tie the command names to the functions above, which no other file can name.
const CommandRegistration check_menu({ "check-menu", "FILE.xlsx",
    "the rows, messages and shop GST rate an import of the workbook would give (JSON)", run_check_menu });
const CommandRegistration menu_template(
    { "menu-template", "FILE.xlsx", "write the blank menu workbook", run_menu_template });
const CommandRegistration export_menu({ "export-menu", "--db PATH FILE.xlsx",
    "write the active items of the database as a menu workbook with their photos", run_export_menu });

} // namespace

} // namespace brewnest::cli
