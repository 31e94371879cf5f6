/*
 * Works out sales figures one bill at a time for three collectors: GST by rate, a register of
 * bills and sales by item. The first two take their amounts from bill_figures, so they agree on
 * each bill's taxable value and tax, while the item sales need only the line subtotals. Each
 * collector first passes the bill to its own BillCounts, voided or not, and only then decides
 * whether it enters the sums. Sorting and totals by rate or item are done on request, so results
 * can be read after any bill.
 */
#include "billing/sales_reports.h"

#include "core/instant.h"

#include <QString>

#include <algorithm>
#include <tuple>
#include <utility>

namespace brewnest {

namespace {

Decimal lines_gross(const std::vector<CartLine> &lines)
{
    Decimal gross;
    for (const CartLine &line : lines)
        gross += line.subtotal();
    return gross;
}

// An instant that cannot be converted leaves the time blank instead of failing the report. The
// clock has 24 hours, so five past nine in the evening is "21:05".
std::string shop_clock_time(const std::string &stored_instant)
{
    const auto local = shop_time_of(stored_instant);
    return local ? local->time().toString(QStringLiteral("HH:mm")).toStdString() : std::string();
}

// Voided wins over corrected: a bill that is both shows as "voided".
std::string register_status(const LedgerBill &bill)
{
    if (bill.voided)
        return "voided";
    return bill.corrected ? "corrected" : "active";
}

// The day report's order: code as text (none counts as "999"), then the lower-cased name.
std::pair<std::string, std::string> day_report_key(const ItemTotal &item)
{
    // Codes compare as text, so "10" comes before "9".
    return { item.code.empty() ? std::string("999") : item.code,
        QString::fromStdString(item.name).toLower().toStdString() };
}

// Category names without regard to case, the uncategorised last.
std::tuple<bool, std::string> category_key(const std::string &category)
{
    // False sorts before true, which puts the empty category last.
    return { category.empty(), QString::fromStdString(category).toLower().toStdString() };
}

} // namespace

bool is_complimentary(const LedgerBill &bill)
{
    return bill.payment_mode == "complimentary";
}

// A missing template is enough, even if each line has its rate, because bill_figures then falls
// back to the template in the terms.
bool is_estimated(const LedgerBill &bill)
{
    return bill.rates_estimated || !bill.receipt_template;
}

const GstBreakdown &GstSplits::of(const Decimal &base, const Decimal &rate)
{
    // Both at two places, so equal amounts share one key whatever their text.
    const Decimal amount = base.quantize(2);
    const Decimal percent = rate.quantize(2);
    // One lookup both finds a known split and makes room for a new one, which is then filled in.
    // The returned reference stays valid while more splits are added, as a std::map does not move
    // its entries.
    auto [found, added] = known_.try_emplace({ amount.coefficient(), percent.coefficient() });
    if (added)
        found->second = gst_breakdown(amount, percent);
    return found->second;
}

// Takes the first case that fits: a complimentary bill keeps only its gross, a bill without GST
// rows has its whole charge as taxable value, and any other is split by rate. An empty groups list
// is how GstSummary::add tells that there are no GST rows. Voided bills are worked out like the
// rest, since the register lists them with their amounts.
BillFigures bill_figures(const LedgerBill &bill, const ReportTerms &terms, GstSplits &splits)
{
    BillFigures figures;
    figures.gross = lines_gross(bill.lines);
    if (is_complimentary(bill))
        return figures;
    const std::string &receipt_template
        = bill.receipt_template ? *bill.receipt_template : terms.receipt_template;
    // The receipt prints GST rows only for a GST template and an amount charged.
    if (!is_gst_template(receipt_template) || !(bill.total > Decimal())) {
        figures.taxable = bill.total;
        return figures;
    }
    figures.igst = receipt_template == "gst_igst";
    for (const auto &[rate, base] : bill_gst_bases(bill.lines, terms.shop_rate))
        figures.groups.push_back({ rate, base, splits.of(base, rate) });
    // The bill's tax is the sum of its split groups, not worked out again from the total, so it
    // matches the rows by rate exactly.
    for (const GstGroup &group : figures.groups) {
        figures.taxable += group.split.taxable;
        figures.tax += group.split.tax;
    }
    return figures;
}

GstTotals &GstTotals::operator+=(const GstTotals &other)
{
    taxable += other.taxable;
    cgst += other.cgst;
    sgst += other.sgst;
    igst += other.igst;
    tax += other.tax;
    gross += other.gross;
    return *this;
}

// A voided bill raises only its own count. Three bills, one voided and one complimentary, give
// counted 2, voided 1 and complimentary 1. A complimentary bill can be among the estimated ones
// too.
void BillCounts::add(const LedgerBill &bill, const Decimal &gross)
{
    if (bill.voided) {
        ++voided;
        return;
    }
    ++counted;
    if (is_estimated(bill))
        ++estimated;
    if (is_complimentary(bill)) {
        ++complimentary;
        complimentary_value += gross;
    }
}

GstSummary::GstSummary(ReportTerms terms)
    : terms_(std::move(terms))
{
}

void GstSummary::add(const LedgerBill &bill)
{
    const BillFigures figures = bill_figures(bill, terms_, splits_);
    counts_.add(bill, figures.gross);
    if (bill.voided || is_complimentary(bill))
        return;
    // The charge, not the value of the goods, goes into gross here, so a discount is already taken
    // off.
    if (figures.groups.empty()) {
        without_gst_.taxable += figures.taxable;
        without_gst_.gross += figures.taxable;
        return;
    }
    for (const GstGroup &group : figures.groups) {
        // The first bill with a rate creates its row with zero amounts. A row can hold IGST beside
        // CGST and SGST when bills of both sorts share the rate.
        GstTotals &row = rates_[group.rate];
        row.taxable += group.split.taxable;
        row.tax += group.split.tax;
        row.gross += group.base;
        if (figures.igst) {
            row.igst += group.split.igst;
        } else {
            row.cgst += group.split.cgst;
            row.sgst += group.split.sgst;
        }
    }
}

GstTotals GstSummary::total() const
{
    // Starting from the bills without GST makes the total cover all charged bills, not only those
    // with a rate.
    GstTotals sum = without_gst_;
    for (const auto &[rate, row] : rates_)
        sum += row;
    return sum;
}

BillRegister::BillRegister(ReportTerms terms)
    : terms_(std::move(terms))
{
}

void BillRegister::add(const LedgerBill &bill)
{
    const BillFigures figures = bill_figures(bill, terms_, splits_);
    counts_.add(bill, figures.gross);
    RegisterRow row { bill.bill_number, bill.biz_date, shop_clock_time(bill.created_at), bill.cashier,
        bill.payment_mode, figures.gross, bill.discount, bill.total, figures.taxable, figures.tax,
        register_status(bill) };
    // The sums must be taken before the row is moved into the list below, which leaves its
    // contents unspecified.
    if (!bill.voided && !is_complimentary(bill)) {
        ++sales_bills_;
        sales_.gross += row.gross;
        sales_.discount += row.discount;
        sales_.charged += row.charged;
        sales_.taxable += row.taxable;
        sales_.tax += row.tax;
    }
    rows_.push_back(std::move(row));
}

ItemSales::ItemSales(MenuByName menu)
    : menu_(std::move(menu))
{
}

void ItemSales::add(const LedgerBill &bill)
{
    counts_.add(bill, lines_gross(bill.lines));
    if (bill.voided)
        return;
    for (const CartLine &line : bill.lines) {
        // The menu is consulted only when a name first appears. A name the menu does not have
        // keeps an empty code and category and is listed as uncategorised.
        auto [found, added] = by_name_.try_emplace(line.item_name);
        ItemTotal &item = found->second;
        if (added) {
            item.name = line.item_name;
            if (const auto entry = menu_.find(line.item_name); entry != menu_.end()) {
                item.code = entry->second.code;
                item.category = entry->second.category;
            }
        }
        item.qty += line.qty;
        item.amount += line.subtotal();
    }
}

std::vector<ItemTotal> ItemSales::items() const
{
    std::vector<ItemTotal> rows;
    rows.reserve(by_name_.size());
    for (const auto &[name, item] : by_name_)
        rows.push_back(item);
    // The map yields names in order and a stable sort keeps that order for equal keys, so names
    // that differ only in case come out the same way each time.
    std::stable_sort(rows.begin(), rows.end(), [](const ItemTotal &a, const ItemTotal &b) {
        return std::make_pair(category_key(a.category), day_report_key(a))
            < std::make_pair(category_key(b.category), day_report_key(b));
    });
    return rows;
}

// Compares each item with the last row only, which relies on items() putting a category's items
// side by side. Coffee 3, Coffee 2 and Tea 4 give Coffee 5 and Tea 4.
std::vector<ItemTotal> ItemSales::categories() const
{
    std::vector<ItemTotal> rows;
    for (const ItemTotal &item : items()) {
        if (rows.empty() || rows.back().category != item.category)
            rows.push_back({ item.category, {}, {}, 0, Decimal() });
        rows.back().qty += item.qty;
        rows.back().amount += item.amount;
    }
    return rows;
}

ItemTotal ItemSales::total() const
{
    ItemTotal sum;
    for (const auto &[name, item] : by_name_) {
        sum.qty += item.qty;
        sum.amount += item.amount;
    }
    return sum;
}

} // namespace brewnest
