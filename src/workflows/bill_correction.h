#pragma once
// Saving a quantity correction below the widgets: the tax for GST receipt templates, the
// rewritten bill with its queued upload, the corrected receipt's file and print job, and the
// confirmation the screen shows afterwards.

#include "db/bill_records.h"
#include "services/printer.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

class LocalDB;

struct SavedCorrection {
    BillCorrection correction; // as update_bill_quantities returned it
    std::string receipt_text;
    std::optional<std::string> receipt_path; // none without a folder or when the file failed
    std::string file_error; // why the file is missing, when a folder was given
    PrintResult print;
};

// GST contained in the corrected lines, each at its item's rate (the shop's for a line without
// one), for a template beginning with "gst" and a bill that is not complimentary; 0 otherwise.
Decimal correction_tax(
    const LocalDB &db, const std::vector<BillLine> &lines, const std::string &payment_mode);

// Rewrites `bill` with the quantities of `lines` (raising, with nothing changed, when the store
// refuses or fails), then writes the receipt file into `receipts_dir` (none when empty) and
// prints it without opening the drawer. Once the bill is rewritten nothing raises: a receipt
// that cannot be laid out or filed is reported in the result.
SavedCorrection save_and_reprint_correction(LocalDB &db, const RecentBill &bill,
    const std::vector<BillLine> &lines, bool is_owner, const std::string &receipts_dir);

// The confirmation below the "Bill … updated." line: the printer's message (never saying the
// receipt was filed when it was not), then the file or why it is missing when a folder was given.
QString correction_outcome_text(const SavedCorrection &saved, bool folder_given);

} // namespace brewnest
