// tillowave-cli gst: the GST contained in a tax-inclusive amount.

#include "cli/arguments.h"
#include "cli/command.h"
#include "core/json_text.h"
#include "billing/gst.h"

namespace brewnest::cli {

namespace {

int run_gst(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, {}, 2);
    // The count of 2 passed to parse_arguments guarantees both indexes. Each text is parsed under
    // its own name, so a refusal says whether AMOUNT or RATE was at fault.
    const GstBreakdown split = gst_breakdown(parse_decimal_argument("AMOUNT", parsed.positional[0]),
        parse_decimal_argument("RATE", parsed.positional[1]));
    // The parts are written with to_string, so the JSON holds decimal text rather than numbers
    // that a reader might turn into binary floats.
    const nlohmann::ordered_json json = { { "taxable", split.taxable.to_string() },
        { "tax", split.tax.to_string() }, { "cgst", split.cgst.to_string() },
        { "sgst", split.sgst.to_string() }, { "igst", split.igst.to_string() } };
    out << to_json_text(json) << "\n";
    return 0;
}

const CommandRegistration gst { { "gst", "AMOUNT RATE", "GST contained in a tax-inclusive amount, as JSON",
    run_gst } };

} // namespace

} // namespace brewnest::cli
