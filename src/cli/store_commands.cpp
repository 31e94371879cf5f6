// Store commands of tillowave-cli: settings, day figures, recent bills and the reprint of a
// stored bill, all on the database given by --db (created or upgraded as the POS opens it).

#include "cli/store_commands.h"
#include "cli/arguments.h"
#include "cli/command.h"

#include "billing/receipt_text.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "db/local_db.h"
#include "services/receipt_settings.h"

namespace brewnest::cli {

namespace {

using nlohmann::ordered_json;

// An empty --db value counts as missing, so both cases end in the same UserError before a LocalDB
// is constructed.
std::string database_path(const Arguments &args)
{
    const auto path = args.option("--db");
    if (!path || path->empty()) {
        throw UserError("--db PATH is required");
    }
    return *path;
}

// An empty optional becomes JSON null, while a stored empty string stays "", so a reader of the
// output can tell the two apart.
ordered_json optional_json(const std::optional<std::string> &value)
{
    return value ? ordered_json(*value) : ordered_json();
}

// The first argument that is neither an option nor an option's value.
std::string first_positional(const std::vector<std::string> &args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A longer "--name" is taken to be followed by its value, and the extra step here plus the
        // loop's own skips both: for --db x.db get KEY, i goes from 0 to 2 and "get" is returned.
        // A bare "--" has only two characters and counts as a positional.
        if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
            ++i;
        } else {
            return args[i];
        }
    }
    return {};
}

// The action has to be known before the real parse, because it decides how many positionals to ask
// for: 2 for get KEY, 3 for set KEY VALUE. The indexes 1 and 2 used below rest on that count.
int run_settings(const std::vector<std::string> &argv, std::ostream &out)
{
    const std::string action = first_positional(argv);
    if (action != "get" && action != "set") {
        throw UserError("expected get KEY or set KEY VALUE");
    }
    const Arguments args = parse_arguments(argv, { "--db" }, action == "get" ? 2 : 3);
    LocalDB db(database_path(args));
    const std::string &key = args.positional[1];
    if (action == "set") {
        db.set_setting(key, args.positional[2]);
        return 0;
    }
    // A missing key prints nothing and exits with 1, whereas a key stored with an empty value
    // prints an empty line and exits with 0.
    const auto value = db.get_setting(key);
    if (!value) {
        return 1;
    }
    out << *value << "\n";
    return 0;
}

// A missing --date or --cashier is passed on as an empty string. The date in the JSON is the one
// that came back with the totals, not the argument, so it does not simply echo the option. Amounts
// are written as strings, which keeps their exact digits: 120.50 stays "120.50".
int run_day_totals(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db", "--date", "--cashier" }, 0);
    const std::string biz_date = date_option(args).value_or("");
    LocalDB db(database_path(args));
    const DayTotals totals = db.day_payment_totals(biz_date, args.option("--cashier").value_or(""));
    ordered_json json;
    json["biz_date"] = totals.biz_date;
    json["cash"] = totals.cash.to_string();
    json["upi"] = totals.upi.to_string();
    json["sales_total"] = totals.sales_total.to_string();
    json["complimentary_value"] = totals.complimentary_value.to_string();
    json["bill_count"] = totals.bill_count;
    out << to_json_text(json) << "\n";
    return 0;
}

int run_bills(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db", "--date", "--cashier", "--limit" }, 0);
    int limit = 40;
    if (const auto text = args.option("--limit")) {
        const Decimal value = parse_decimal_argument("--limit", *text);
        // The value is checked as a Decimal before the cast, so the narrowing to int cannot
        // overflow. 40.0 counts as whole and gives 40; 2.5, -1 and 100001 are refused.
        if (!value.is_integer() || value.is_negative() || value > Decimal(100000)) {
            throw UserError("--limit must be a whole number from 0 to 100000, not \"" + *text + "\"");
        }
        limit = static_cast<int>(value.to_integer());
    }
    const std::string biz_date = date_option(args).value_or("");
    LocalDB db(database_path(args));
    // Created as an array from the start, so a database without matching bills prints [] and not
    // null.
    auto bills = ordered_json::array();
    for (const RecentBill &bill :
        db.list_recent_bills(limit, biz_date, args.option("--cashier").value_or(""))) {
        ordered_json json;
        json["id"] = bill.id;
        json["local_id"] = bill.local_id;
        json["bill_number"] = bill.bill_number;
        json["total"] = bill.total;
        json["payment_mode"] = bill.payment_mode;
        json["created_at"] = bill.created_at;
        // The optional columns are always present as keys and hold null when they have no value;
        // the keys keep the order in which they are set here.
        json["biz_date"] = optional_json(bill.biz_date);
        json["status"] = bill.status;
        json["void_reason"] = optional_json(bill.void_reason);
        json["voided_by"] = optional_json(bill.voided_by);
        json["created_by"] = bill.created_by;
        bills.push_back(std::move(json));
    }
    out << to_json_text(bills) << "\n";
    return 0;
}

int run_reprint(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db", "--width" }, 1);
    LocalDB db(database_path(args));
    const std::string &number = args.positional[0];
    // The printed number only finds the bill; its lines are then fetched with the internal id of
    // the row that was found.
    const auto bill = db.bill_by_number(number);
    if (!bill) {
        throw UserError("no bill " + number + " in this database");
    }
    ReceiptLayout layout = receipt_layout(db);
    // Changes only this local layout. The other fields keep what receipt_layout read from the
    // settings.
    if (const auto option = args.option("--width")) {
        layout.width = parse_width(*option);
    }
    // A bill without a payment mode prints as cash, and one without a counter code passes an empty
    // text. Discount and total are stored as text, so Decimal::parse stops the reprint with a
    // UserError if either is not a number, before anything is written.
    out << bill_receipt_text(layout,
        { bill->bill_number, bill->created_at, db.bill_cart_lines(bill->id), Decimal::parse(bill->discount),
            Decimal::parse(bill->total), bill->payment_mode.value_or("cash"),
            bill->counter_code.value_or("") })
        << "\n";
    return 0;
}

// The run functions sit in an unnamed namespace and have no direct caller here; these registration
// objects hold the only use of them, so removing one leaves its command unreachable.
const CommandRegistration settings { { "settings", "get KEY | set KEY VALUE --db PATH",
    "read (exit 1 when missing) or write one settings value", run_settings } };
const CommandRegistration day_totals { { "day-totals", "--db PATH [--date YYYY-MM-DD] [--cashier NAME]",
    "payment totals of a business date as JSON", run_day_totals } };
const CommandRegistration bills { { "bills", "--db PATH [--date YYYY-MM-DD] [--cashier NAME] [--limit N]",
    "recent bills as a JSON array, newest first", run_bills } };
const CommandRegistration reprint { { "reprint", "BILL_NUMBER --db PATH [--width 32|48]",
    "receipt of a stored bill with the current receipt settings", run_reprint } };

} // namespace

// The report query gets the date as given, which is empty without --date, but the heading needs a
// real date, so biz_date_key fills it in that case. The time on the report comes from the clock
// the database object holds, converted from UTC to the local time zone.
int print_store_day_report(const Arguments &args, std::ostream &out)
{
    const std::string biz_date = date_option(args).value_or("");
    LocalDB db(database_path(args));
    std::vector<DayReportItem> items;
    for (const ItemSalesRow &row : db.day_item_report(biz_date)) {
        // An item without a code is handed over as an empty optional, so the formatter can tell
        // "no code" from a code.
        items.push_back({ row.item_code.empty() ? std::nullopt : std::optional(row.item_code), row.item_name,
            row.qty, row.amount });
    }
    out << format_day_report(db.get_setting(SETTING_SHOP_NAME, ""),
        biz_date.empty() ? db.biz_date_key() : biz_date, db.clock().now_utc().toLocalTime(), items)
        << "\n";
    return 0;
}

} // namespace brewnest::cli
