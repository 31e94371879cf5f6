#pragma once
// The day-report command reads either a JSON description or the database; this is its
// database side.

#include "cli/arguments.h"

#include <ostream>

namespace brewnest::cli {

// Day item report of --date (today when missing) from the database of --db.
int print_store_day_report(const Arguments &args, std::ostream &out);

} // namespace brewnest::cli
