/*
 * Turns a corrected total quantity into new line quantities, subtotals, an amount and a reason
 * text. apply_quantity gathers the lines' quantities, lets spread_quantity share out the total,
 * and writes the results back by index, so both lists must keep the same length and order.
 * Subtotals and the amount read prices through the same helper, so an unreadable price counts as 0
 * in both.
 */
#include "workflows/void_bills_spread.h"

#include "core/utf8_text.h"
#include "i18n/catalogue.h"

#include <algorithm>
#include <stdexcept>

namespace brewnest {
namespace {

// numerator / denominator to the nearest whole number, a tie going to the even one.
long long divide_half_even(long long numerator, long long denominator)
{
    const long long quotient = numerator / denominator;
    const long long twice_rest = 2 * (numerator % denominator);
    // Expects a numerator of 0 or more and a positive denominator. 5/2 leaves twice_rest 2, a tie,
    // and stays at the even 2; 7/2 ties at 3 and goes up to 4.
    if (twice_rest > denominator || (twice_rest == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

Decimal unit_price(const BillLine &line)
{
    Decimal price;
    return Decimal::try_parse(line.unit_price, price) ? price : Decimal(0);
}

} // namespace

std::optional<int> parse_qty(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 1 || value > 99)
        return std::nullopt;
    return value;
}

std::vector<long long> spread_quantity(const std::vector<long long> &current, int total)
{
    std::vector<long long> result;
    if (current.empty())
        return result;
    long long old_total = 0;
    for (long long qty : current)
        old_total += std::max(qty, 1LL);
    long long remaining = total;
    const long long count = static_cast<long long>(current.size());
    for (long long i = 0; i + 1 < count; ++i) {
        // With {1, 1, 1} and total 5, each share is 5/3, rounded to 2; the first two lines take 2
        // and the last keeps 1.
        long long share = std::max(divide_half_even(std::max(current[i], 1LL) * total, old_total), 1LL);
        // The cap holds back one for every later line: {5, 1, 1} with total 3 gives a first share
        // of 2, cut to 3 - 2 = 1.
        share = std::min(share, remaining - (count - 1 - i));
        const long long qty = std::max(share, 1LL);
        result.push_back(qty);
        remaining -= qty;
    }
    // The floor of 1 wins over the total: three lines with total 2 become 1, 1, 1, which adds up
    // to 3.
    result.push_back(std::max(remaining, 1LL));
    return result;
}

void apply_quantity(std::vector<BillLine> &lines, int total)
{
    std::vector<long long> current;
    for (const BillLine &line : lines)
        current.push_back(line.qty);
    const std::vector<long long> spread = spread_quantity(current, total);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].qty = spread[i];
        lines[i].subtotal = (unit_price(lines[i]) * Decimal(spread[i])).quantize(2).to_string();
    }
}

long long lines_quantity(const std::vector<BillLine> &lines)
{
    long long total = 0;
    for (const BillLine &line : lines)
        total += line.qty;
    return std::max(total, 1LL);
}

QString lines_amount_text(const std::vector<BillLine> &lines, const std::string &payment_mode)
{
    Decimal amount;
    if (to_lower_ascii(trim(payment_mode)) != "complimentary") {
        for (const BillLine &line : lines)
            amount += unit_price(line) * Decimal(line.qty);
    }
    return QStringLiteral("₹") + QString::fromStdString(amount.to_fixed(2));
}

QString build_reason(const std::string &reason_id, const QString &note)
{
    // An empty id is handled as "other", so its note, when not blank, stands alone without a
    // label.
    const std::string id = reason_id.empty() ? std::string("other") : reason_id;
    const QString label = en_label("void.reason." + id);
    const QString trimmed = note.trimmed();
    if (id == "other" && !trimmed.isEmpty())
        return trimmed;
    if (!trimmed.isEmpty())
        return label + QStringLiteral(" — ") + trimmed;
    return label;
}

} // namespace brewnest
