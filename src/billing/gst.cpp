/*
 * Works out the GST already inside tax-inclusive amounts and lays it out as receipt rows.
 * gst_breakdown() splits one amount and the rest build on it: bill_gst_tax() splits line by line,
 * while the receipt path sums lines per rate in bill_gst_bases(), splits each sum in
 * bill_gst_groups() and prints it in bill_gst_receipt_rows().
 */
#include "billing/gst.h"

#include "core/utf8_text.h"

#include <algorithm>
#include <functional>
#include <map>

namespace brewnest {

namespace {

const Decimal ZERO_PAISE = Decimal().quantize(2);
const Decimal HALF(5, -1);

Decimal line_rate(const CartLine &line, const Decimal &default_rate)
{
    return line.gst_rate ? *line.gst_rate : default_rate;
}

} // namespace

bool is_gst_template(const std::string &receipt_template)
{
    // The match is case-sensitive, so the caller lowers the name first, as format_receipt() does.
    // An empty name simply does not match.
    return receipt_template.compare(0, 3, "gst") == 0;
}

GstBreakdown gst_breakdown(const Decimal &total, const Decimal &rate_percent)
{
    const Decimal amount = total.quantize(2);
    // With nothing to split the whole amount counts as taxable. Past this point the divisor is
    // above 100.
    if (amount <= Decimal() || rate_percent <= Decimal())
        return { amount, ZERO_PAISE, ZERO_PAISE, ZERO_PAISE, ZERO_PAISE };

    // amount ÷ (1 + rate ÷ 100) and tax ÷ 2 in the forms with one division and none: the exact
    // values are the same, so are their roundings, and period reports split many amounts.
    const Decimal taxable = (amount * Decimal(100) / (Decimal(100) + rate_percent)).quantize(2);
    // Taking differences keeps the parts adding up after rounding. 20.00 at 5% gives taxable 19.05
    // and tax 0.95; half of that is 0.475, so cgst is rounded and sgst is whatever remains of
    // 0.95.
    const Decimal tax = amount - taxable;
    const Decimal cgst = (tax * HALF).quantize(2);
    return { taxable, tax, cgst, tax - cgst, tax };
}

// Rounding per line can differ from the receipt's groups: two lines of 10.00 at 5% give 0.48 +
// 0.48 = 0.96, but one group of 20.00 gives 0.95.
Decimal bill_gst_tax(const std::vector<CartLine> &lines, const Decimal &default_rate)
{
    Decimal sum;
    for (const CartLine &line : lines)
        sum += gst_breakdown(line.subtotal(), line_rate(line, default_rate)).tax;
    return sum.quantize(2);
}

std::string receipt_label_row(const std::string &label, const Decimal &amount, int width)
{
    // The floor of 0 keeps a width below 10 from wrapping to a huge unsigned value.
    const std::size_t label_width = static_cast<std::size_t>(std::max(width - 10, 0));
    return pad_right(label, label_width) + pad_left(amount.to_fixed(2), 10);
}

std::vector<std::pair<Decimal, Decimal>> bill_gst_bases(
    const std::vector<CartLine> &lines, const Decimal &default_rate)
{
    // The map's descending order is what puts the highest rate first on the receipt.
    std::map<Decimal, Decimal, std::greater<Decimal>> base_by_rate;
    for (const CartLine &line : lines) {
        base_by_rate[line_rate(line, default_rate).quantize(2)] += line.subtotal();
    }
    return { base_by_rate.begin(), base_by_rate.end() };
}

std::vector<GstGroup> bill_gst_groups(const std::vector<CartLine> &lines, const Decimal &default_rate)
{
    std::vector<GstGroup> groups;
    for (const auto &[rate, base] : bill_gst_bases(lines, default_rate))
        groups.push_back({ rate, base, gst_breakdown(base, rate) });
    return groups;
}

std::vector<std::string> bill_gst_receipt_rows(const std::vector<CartLine> &lines,
    const Decimal &default_rate, const std::string &receipt_template, int width)
{
    std::vector<std::string> rows;
    if (!is_gst_template(receipt_template))
        return rows;

    const bool igst = receipt_template == "gst_igst";
    for (const GstGroup &group : bill_gst_groups(lines, default_rate)) {
        const std::string rate = group.rate.to_fixed(2);
        rows.push_back(receipt_label_row("GST @" + rate + "%", group.split.tax, width));
        if (igst) {
            rows.push_back(receipt_label_row("IGST @" + rate + "%", group.split.igst, width));
        } else {
            // Each share is labelled with half the rate: 5.00 prints as 2.50.
            const std::string half = (group.rate / Decimal(2)).to_fixed(2);
            rows.push_back(receipt_label_row("CGST @" + half + "%", group.split.cgst, width));
            rows.push_back(receipt_label_row("SGST @" + half + "%", group.split.sgst, width));
        }
    }
    return rows;
}

} // namespace brewnest
