#pragma once
// Printer options as read from the settings, the printer test page, and the hand-over of
// receipts to the printer. Printing never raises: it returns a flag and a message for the
// cashier, so a sale is complete whatever the printer does.

#include "db/settings.h"
#include "services/printer_target.h"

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

// What stands whatever the printer did, said after a failure's own sentence.
extern const char *const RECEIPT_FILE_KEPT; // "Receipt saved to file."

// One job's way out: where to, and how it is built.
struct PrintSettings {
    PrinterTarget target;
    std::string paper = "58";
    bool cut = true;
    bool open_drawer = false;
};
// The printer settings of this PC; the drawer opens only for a cash bill with the drawer flag on.
// Throws UserError for a network printer setting whose address does not read.
PrintSettings print_settings(const LocalDB &store, bool cash);

// Builds the job and hands it to the target: the one way every receipt, test page and command-line
// job leaves. A network printer or a CUPS server is waited for on a thread of its own while the
// event loop goes on without user input, so the window keeps painting through the time-outs
// (connect 3 s, send 5 s). `kept` follows a failure's sentence; empty adds nothing.
PrintResult print_with(const PrintSettings &settings, const std::string &text, const std::string &kept);

// The store's printer settings through print_with; "No printer selected" without a store or printer.
PrintResult print_text(const LocalDB *store, const std::string &text, bool cash = false,
    const std::string &kept = RECEIPT_FILE_KEPT);

// Thirteen rows that show whether the Indic fonts print and the columns fit the paper.
std::string test_page(int columns);

// Writes `<receipts_dir>/<bill_number>.txt` whole (UTF-8 without BOM, the platform's line
// endings), replacing an earlier file; returns its path. Throws UserError when the folder or
// the file cannot be written.
std::string save_receipt_file(
    const std::string &text, const std::string &receipts_dir, const std::string &bill_number);

PrintResult try_print_receipt(const std::string &text, const LocalDB *store = nullptr, bool cash = false,
    const std::string &kept = RECEIPT_FILE_KEPT);

} // namespace brewnest
