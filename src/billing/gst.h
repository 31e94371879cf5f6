#pragma once
// GST contained in tax-inclusive prices: the split of one amount, the tax of a bill, and
// the GST rows of a receipt.

#include "billing/cart.h"
#include "core/decimal.h"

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

// Lines of one rate (each line's own, else the default, rounded to two places; rates equal
// as numbers share a group), their summed subtotals and the split of that sum.
struct GstGroup {
    Decimal rate;
    Decimal base;
    GstBreakdown split;
};

// The receipt's grouping, highest rate first.
std::vector<GstGroup> bill_gst_groups(const std::vector<CartLine> &lines, const Decimal &default_rate);
// The same groups before their split: each rate with its base.
std::vector<std::pair<Decimal, Decimal>> bill_gst_bases(
    const std::vector<CartLine> &lines, const Decimal &default_rate);

// Whether a receipt template prints GST rows: those beginning with "gst".
bool is_gst_template(const std::string &receipt_template);

// Per-rate GST rows, highest rate first, for a template beginning with "gst"; none otherwise.
// Labels are padded to width − 10, amounts right-aligned in 10.
std::vector<std::string> bill_gst_receipt_rows(const std::vector<CartLine> &lines,
    const Decimal &default_rate, const std::string &receipt_template, int width = 32);

// "Label      12.34": the label padded to width − 10 and the amount right-aligned in 10;
// nothing is cut when either is longer.
std::string receipt_label_row(const std::string &label, const Decimal &amount, int width);

} // namespace brewnest
