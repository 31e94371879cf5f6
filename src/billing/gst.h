#pragma once
// GST contained in tax-inclusive prices: the split of one amount, the tax of a bill, and
// the GST rows of a receipt.

#include "core/decimal.h"
#include "billing/cart.h"

#include <string>
#include <vector>

namespace brewnest {

// Each member has two decimals.
struct GstBreakdown {
    Decimal taxable; // the amount without tax
    Decimal tax; // the tax contained in the amount
    Decimal cgst; // central share of tax
    Decimal sgst; // state share; takes the odd paisa
    Decimal igst; // integrated tax, always equal to tax
};

GstBreakdown gst_breakdown(const Decimal &total, const Decimal &rate_percent);

// Sum of the per-line taxes, two decimals. A line's own rate (0 included) wins over the default.
Decimal bill_gst_tax(const std::vector<CartLine> &lines, const Decimal &default_rate);

// Per-rate GST rows, highest rate first, for a template beginning with "gst"; none otherwise.
// Labels are padded to width − 10, amounts right-aligned in 10.
std::vector<std::string> bill_gst_receipt_rows(const std::vector<CartLine> &lines,
    const Decimal &default_rate, const std::string &receipt_template, int width = 32);

// "Label      12.34": the label padded to width − 10 and the amount right-aligned in 10;
// nothing is cut when either is longer.
std::string receipt_label_row(const std::string &label, const Decimal &amount, int width);

} // namespace brewnest
