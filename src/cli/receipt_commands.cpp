// tillowave-cli receipt / day-report: the receipt and day-report text of a JSON description.

#include "billing/receipt_text.h"
#include "billing/upi_intent.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/store_commands.h"
#include "core/amount_rule.h"
#include "core/errors.h"
#include "core/instant.h"

#include <limits>

namespace brewnest::cli {

namespace {

using nlohmann::ordered_json;

const std::vector<std::string> PAYMENT_MODES = { "cash", "upi", "complimentary" };
// An empty template prints as "simple".
const std::vector<std::string> RECEIPT_TEMPLATES = { "", "simple", "gst_cgst_sgst", "gst_igst" };

// The list itself is required. Within a line, a missing qty counts as 1 and a missing gst_rate
// stays unset, while the name and unit price must be given. `where` carries the line's position,
// so a refusal points at the right element.
std::vector<CartLine> receipt_lines(const ordered_json &bill)
{
    std::vector<CartLine> lines;
    for (const auto &[where, line] : object_list_member(bill, "lines", true)) {
        lines.emplace_back(optional_text_member(*line, "item_id", where),
            text_member(*line, "item_name", where), amount_member(*line, "unit_price", where),
            integer_member(*line, "qty", where, 1, MAX_LINE_QTY, 1),
            optional_gst_rate_member(*line, "gst_rate", where));
    }
    return lines;
}

int run_receipt(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, { "--json", "--width" }, 0);
    const auto path = parsed.option("--json");
    if (!path)
        throw UserError("--json FILE is required");
    const ordered_json bill = read_json_object(*path);

    // --width wins over the "width" member, and 32 applies when neither is given or the member is
    // null.
    int width = 32;
    if (const auto option = parsed.option("--width"))
        width = parse_width(*option);
    else if (bill.contains("width") && !bill["width"].is_null())
        width = parse_width(std::to_string(integer_member(bill, "width", "", 0, 1000)));

    ReceiptLayout layout;
    layout.shop_name = text_member(bill, "shop_name", "");
    layout.address = text_member(bill, "address", "", "");
    layout.phone = text_member(bill, "phone", "", "");
    // A missing template becomes "simple"; an empty one is accepted as given because the list
    // contains "".
    layout.receipt_template = choice_member(bill, "template", "", RECEIPT_TEMPLATES, "simple");
    layout.gstin = text_member(bill, "gstin", "", "");
    layout.gst_rate = gst_rate_member(bill, "gst_rate", "", "5");
    layout.width = width;
    layout.upi_vpa = text_member(bill, "upi_vpa", "", "");
    layout.upi_payee_name = text_member(bill, "upi_payee_name", "", "");
    // An empty ID means none was given and skips the check; any other must be valid before the
    // layout is used.
    if (!layout.upi_vpa.empty() && !is_valid_upi_vpa(layout.upi_vpa))
        throw UserError("upi_vpa is not a UPI ID (name@bank): \"" + layout.upi_vpa + "\"");

    // Only the discount has a fallback, "0". The total is required and taken as given rather than
    // added up from the lines, and the payment mode must be one of PAYMENT_MODES.
    out << bill_receipt_text(layout,
        { text_member(bill, "bill_number", ""), text_member(bill, "created_at", ""), receipt_lines(bill),
            amount_member(bill, "discount", "", "0"), amount_member(bill, "total", ""),
            choice_member(bill, "payment_mode", "", PAYMENT_MODES), "" })
        << "\n";
    return 0;
}

// The clock time as written in the text, whatever its offset: the fields of the text
// read without converting it.
QDateTime written_clock_time(const std::string &text)
{
    // The whole text is checked first, because the cut below removes the offset and a malformed
    // one would then go unnoticed.
    if (!parse_instant(text))
        throw UserError("printed_at is not an ISO 8601 instant: \"" + text + "\"");
    // The search starts at index 10, past YYYY-MM-DD, so the hyphens of the date are not taken for
    // an offset. In "2024-03-05T21:40:00+05:30" it finds the plus at 19 and leaves
    // "2024-03-05T21:40:00". With no offset, find_first_of gives npos and substr keeps the whole
    // text.
    const auto offset = text.find_first_of("Z+-", 10);
    // Without its offset the text reads as UTC, which keeps the written fields.
    return *parse_instant(text.substr(0, offset));
}

std::vector<DayReportItem> report_items(const ordered_json &report)
{
    // A report without items is valid and gives an empty list. Unlike a bill line, an item must
    // state its qty, and 0 is allowed.
    std::vector<DayReportItem> items;
    for (const auto &[where, item] : object_list_member(report, "items", false)) {
        items.push_back(
            { optional_text_member(*item, "item_code", where), text_member(*item, "item_name", where),
                integer_member(*item, "qty", where, 0, std::numeric_limits<long long>::max()),
                amount_member(*item, "amount", where) });
    }
    return items;
}

int run_day_report(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, { "--json", "--db", "--date" }, 0);
    const auto path = parsed.option("--json");
    // The database is used only when --json is absent; the parsed arguments are passed on whole so
    // that --date goes with them.
    if (parsed.option("--db") && !path)
        return print_store_day_report(parsed, out);
    // Reached with --json, or with neither source. A --date is refused here because the described
    // day carries its own biz_date.
    if (!path || date_option(parsed))
        throw UserError("--json FILE or --db PATH [--date YYYY-MM-DD] is required");
    const ordered_json report = read_json_object(*path);
    out << format_day_report(text_member(report, "shop_name", "", ""), text_member(report, "biz_date", ""),
        written_clock_time(text_member(report, "printed_at", "")), report_items(report))
        << "\n";
    return 0;
}

const CommandRegistration receipt { { "receipt", "--json FILE [--width 32|48]",
    "receipt text of the bill described in FILE (with upi_vpa, a UPI bill carries its payment link)",
    run_receipt } };
const CommandRegistration day_report { { "day-report", "--json FILE | --db PATH [--date YYYY-MM-DD]",
    "day item report text of the day described in FILE, or of a day of the database", run_day_report } };

} // namespace

} // namespace brewnest::cli
