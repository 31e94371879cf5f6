#pragma once
// Printer options as read from the settings, the printer test page, and the hand-over of
// receipts to the printer. Printing never raises: it returns a flag and a message for the
// cashier, so a sale is complete whatever the printer does.

#include "db/settings.h"

#include <functional>
#include <string>

namespace brewnest {

class LocalDB;

struct PrintResult {
    bool ok = false;
    std::string message;
};

// "58" or "80"; "58" without a store or for any value that is not exactly a paper key.
std::string paper_mm(const LocalDB *store);
// 32 or 48, the receipt width for the receipt layout.
int receipt_columns(const LocalDB *store);
// On when the trimmed value is "1", "true" or "yes"; `fallback` applies only to a missing key.
bool _flag(const LocalDB &store, const std::string &key, bool fallback);

// Where a finished job goes: printer name and job bytes. Throws when the job is refused.
using JobSink = std::function<void(const std::string &printer, const std::string &job)>;

// Prints through the platform's spooler; off Windows no job is built.
PrintResult print_text(const LocalDB *store, const std::string &text, bool cash = false);
// Prints through `sink` whatever the platform. `cash` allows the drawer kick.
PrintResult print_text(const LocalDB *store, const std::string &text, bool cash, const JobSink &sink);

// Thirteen rows that show whether the Indic fonts print and the columns fit the paper.
std::string test_page(int columns);

// Writes `<receipts_dir>/<bill_number>.txt` whole (UTF-8 without BOM, the platform's line
// endings), replacing an earlier file; returns its path. Throws UserError when the folder or
// the file cannot be written.
std::string save_receipt_file(
    const std::string &text, const std::string &receipts_dir, const std::string &bill_number);

PrintResult try_print_receipt(const std::string &text, const LocalDB *store = nullptr, bool cash = false);

} // namespace brewnest
