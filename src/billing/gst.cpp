#include "billing/gst.h"

#include "core/utf8_text.h"

#include <algorithm>
#include <functional>
#include <map>

namespace brewnest {

namespace {

const Decimal ZERO_PAISE = Decimal().quantize(2);

Decimal line_rate(const CartLine &line, const Decimal &default_rate)
{
    return line.gst_rate ? *line.gst_rate : default_rate;
}

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

GstBreakdown gst_breakdown(const Decimal &total, const Decimal &rate_percent)
{
    const Decimal amount = total.quantize(2);
    if (amount <= Decimal() || rate_percent <= Decimal())
        return { amount, ZERO_PAISE, ZERO_PAISE, ZERO_PAISE, ZERO_PAISE };

    const Decimal factor = Decimal(1) + rate_percent / Decimal(100);
    const Decimal taxable = (amount / factor).quantize(2);
    const Decimal tax = amount - taxable;
    const Decimal cgst = (tax / Decimal(2)).quantize(2);
    return { taxable, tax, cgst, tax - cgst, tax };
}

Decimal bill_gst_tax(const std::vector<CartLine> &lines, const Decimal &default_rate)
{
    Decimal sum;
    for (const CartLine &line : lines)
        sum += gst_breakdown(line.subtotal(), line_rate(line, default_rate)).tax;
    return sum.quantize(2);
}

std::string receipt_label_row(const std::string &label, const Decimal &amount, int width)
{
    const std::size_t label_width = static_cast<std::size_t>(std::max(width - 10, 0));
    return pad_right(label, label_width) + pad_left(amount.to_fixed(2), 10);
}

std::vector<std::string> bill_gst_receipt_rows(const std::vector<CartLine> &lines,
    const Decimal &default_rate, const std::string &receipt_template, int width)
{
    std::vector<std::string> rows;
    if (!starts_with(receipt_template, "gst"))
        return rows;

    // Rates equal as numbers share a group; highest rate first.
    std::map<Decimal, Decimal, std::greater<Decimal>> base_by_rate;
    for (const CartLine &line : lines) {
        base_by_rate[line_rate(line, default_rate).quantize(2)] += line.subtotal();
    }

    const bool igst = receipt_template == "gst_igst";
    for (const auto &[rate, base] : base_by_rate) {
        const GstBreakdown split = gst_breakdown(base, rate);
        rows.push_back(receipt_label_row("GST @" + rate.to_fixed(2) + "%", split.tax, width));
        if (igst) {
            rows.push_back(receipt_label_row("IGST @" + rate.to_fixed(2) + "%", split.igst, width));
        } else {
            const std::string half = (rate / Decimal(2)).to_fixed(2);
            rows.push_back(receipt_label_row("CGST @" + half + "%", split.cgst, width));
            rows.push_back(receipt_label_row("SGST @" + half + "%", split.sgst, width));
        }
    }
    return rows;
}

} // namespace brewnest
