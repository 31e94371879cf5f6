#pragma once
// The arithmetic of a quantity correction: reading a typed quantity, spreading a new total over
// a bill's lines, the corrected amount, and the reason line of the confirmation.

#include "core/decimal.h"
#include "db/bill_records.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// A whole number 1 to 99 (blanks around and a sign allowed), or none.
std::optional<int> parse_qty(const QString &text);

// The lines' new quantities for a new total: each line but the last takes its share of the old
// proportions (rounded half to even, at least 1, leaving at least 1 for every later line), the
// last takes what remains (at least 1). Quantities of 0 count as 1.
std::vector<long long> spread_quantity(const std::vector<long long> &current, int total);

// Applies `total` to the lines in place: new quantities and subtotals (unit price × quantity,
// two places; an unreadable price counts as 0). Does nothing without lines.
void apply_quantity(std::vector<BillLine> &lines, int total);

// Sum of the lines' quantities, at least 1.
long long lines_quantity(const std::vector<BillLine> &lines);

// "₹" and the sum of unit price × quantity with two decimals; "₹0.00" for a complimentary bill.
QString lines_amount_text(const std::vector<BillLine> &lines, const std::string &payment_mode);

// The note alone for `other` with a note; "{label} — {note}" with a note; else the English label.
QString build_reason(const std::string &reason_id, const QString &note);

} // namespace brewnest
