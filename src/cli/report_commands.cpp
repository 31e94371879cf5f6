// tillowave-cli report: the GST summary, bill register or item sales of a range of business
// dates, from the database of --db, written as .xlsx or .csv.

#include "cli/arguments.h"
#include "cli/command.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "workflows/sales_report_export.h"

#include <iostream>

namespace brewnest::cli {

namespace {

// Ranges longer than a month print how far the reading has come, every tenth of the way.
constexpr int PROGRESS_FROM_DAYS = 32;

int run_report(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db", "--from", "--to", "--out" }, 1);
    const auto kind = report_kind_named(args.positional[0]);
    if (!kind)
        throw UserError("expected gst, bills or items, not \"" + args.positional[0] + "\"");
    const BizDateRange dates = checked_dates(args.required("--from"), args.required("--to"));
    const std::string path = args.required("--out");
    LocalDB db(args.required("--db"));

    int shown_tenths = 0;
    const auto progress = [&shown_tenths](int done, int total) {
        const int tenths = done * 10 / total;
        if (total >= PROGRESS_FROM_DAYS && tenths > shown_tenths) {
            shown_tenths = tenths;
            std::cerr << "report: " << tenths * 10 << "% (" << done << " of " << total << " days)"
                      << std::endl;
        }
        return true;
    };
    out << report_export_summary(export_sales_report(db, *kind, dates, path, progress)) << "\n";
    return 0;
}

const CommandRegistration report { { "report",
    "gst|bills|items --db PATH --from YYYY-MM-DD --to YYYY-MM-DD --out FILE.xlsx|FILE.csv",
    "GST summary, bill register or item sales of a range of business dates, as a workbook or CSV",
    run_report } };

} // namespace

} // namespace brewnest::cli
