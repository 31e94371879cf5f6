/*
 * Collects the sales figures of a period and lays them out as one table of typed cells. A
 * SalesReport holds one of three collectors in a variant, picked from the ReportKind when it is
 * built. Each bill given to add goes on to that collector, and table later picks the layout
 * function that fits the collector's type. The layout functions only read the collector, so a
 * table covers the bills added so far. Cells belong to columns by position alone, so a change to a
 * column list must be made in each row built for it as well.
 */
#include "billing/report_table.h"

#include <type_traits>

namespace brewnest {

namespace {

const char *const UNCATEGORISED = "Uncategorised";

// The title comes first and the dates last, while an empty shop name or GSTIN gets no line, so the
// result has two to four lines. The layout functions append their own lines after these.
std::vector<std::string> scope_heading(const char *title, const ReportScope &scope)
{
    std::vector<std::string> lines { title };
    if (!scope.shop_name.empty())
        lines.push_back(scope.shop_name);
    if (!scope.gstin.empty())
        lines.push_back("GSTIN: " + scope.gstin);
    lines.push_back("Business dates " + scope.from + " to " + scope.to + " (India time)");
    return lines;
}

// For heading text only: an amount of 65 becomes "₹65.00". Table cells keep the Decimal itself, so
// whoever writes the table can format it by the column's type.
std::string money_text(const Decimal &amount)
{
    return "₹" + amount.quantize(2).to_fixed(2);
}

// Complimentary bills are part of the counted ones and stand in brackets, while voided bills are
// not and follow after a comma. With 40 counted, 2 of them complimentary worth 130, and 1 voided,
// the line reads "Bills: 40 counted (2 complimentary, ₹130.00 not charged), 1 voided and left
// out."
std::string bills_line(const BillCounts &counts)
{
    std::string line = "Bills: " + std::to_string(counts.counted) + " counted";
    if (counts.complimentary > 0)
        line += " (" + std::to_string(counts.complimentary) + " complimentary, "
            + money_text(counts.complimentary_value) + " not charged)";
    if (counts.voided > 0)
        line += ", " + std::to_string(counts.voided) + " voided and left out";
    return line + ".";
}

void add_estimate_note(std::vector<std::string> &heading, const BillCounts &counts)
{
    // The note is empty when no bill was estimated, and adding it anyway would leave a blank
    // heading line.
    if (const std::string note = estimated_bills_note(counts.estimated); !note.empty())
        heading.push_back(note);
}

// The cells follow the column order set in gst_table: label, taxable value, CGST, SGST, IGST,
// total tax, gross.
ReportRow gst_row(std::string label, const GstTotals &row, ReportRow::Kind kind = ReportRow::Kind::Plain)
{
    return { { std::move(label), row.taxable, row.cgst, row.sgst, row.igst, row.tax, row.gross }, kind };
}

ReportTable gst_table(const GstSummary &summary, const ReportScope &scope)
{
    ReportTable table;
    table.name = "GST summary";
    table.heading = scope_heading("GST summary", scope);
    table.heading.push_back(bills_line(summary.counts()));
    add_estimate_note(table.heading, summary.counts());
    table.columns = { { "GST rate", CellFormat::Text, 24 }, { "Taxable value", CellFormat::Money, 16 },
        { "CGST", CellFormat::Money, 13 }, { "SGST", CellFormat::Money, 13 },
        { "IGST", CellFormat::Money, 13 }, { "Total tax", CellFormat::Money, 14 },
        { "Gross", CellFormat::Money, 16 } };
    for (const auto &[rate, row] : summary.rates())
        table.rows.push_back(gst_row(rate.to_fixed(2) + "%", row));
    // Taxable value and gross grow by the same amounts in these totals and the tax fields stay at
    // zero, so a zero gross means that the row has nothing to show.
    if (!summary.without_gst().gross.is_zero())
        table.rows.push_back(gst_row("No GST on receipt", summary.without_gst()));
    table.rows.push_back(gst_row("Total", summary.total(), ReportRow::Kind::Total));
    const BillCounts &counts = summary.counts();
    // This row comes after the total and is marked Apart because its value is not part of that
    // total. Only the gross cell is filled; the five before it are blank rather than zero.
    if (counts.complimentary > 0) {
        table.rows.push_back(
            { { std::string("Complimentary (not charged)"), std::monostate {}, std::monostate {},
                  std::monostate {}, std::monostate {}, std::monostate {}, counts.complimentary_value },
                ReportRow::Kind::Apart });
    }
    return table;
}

ReportTable register_table(const BillRegister &bills, const ReportScope &scope)
{
    ReportTable table;
    table.name = "Bill register";
    table.heading = scope_heading("Bill register", scope);
    table.heading.push_back(bills_line(bills.counts()));
    table.heading.push_back("Totals are of sales: voided and complimentary bills are listed but not added.");
    add_estimate_note(table.heading, bills.counts());
    table.columns = { { "Bill number", CellFormat::Text, 13 }, { "Date", CellFormat::Date, 12 },
        { "Time", CellFormat::Text, 7 }, { "Cashier", CellFormat::Text, 16 },
        { "Mode", CellFormat::Text, 14 }, { "Gross", CellFormat::Money, 13 },
        { "Discount", CellFormat::Money, 11 }, { "Charged", CellFormat::Money, 13 },
        { "Taxable value", CellFormat::Money, 14 }, { "Tax", CellFormat::Money, 11 },
        { "Status", CellFormat::Text, 11 } };
    // The extra place is for the totals row.
    table.rows.reserve(bills.rows().size() + 1);
    for (const RegisterRow &row : bills.rows()) {
        table.rows.push_back({ { row.bill_number, row.biz_date, row.time, row.cashier, row.payment_mode,
            row.gross, row.discount, row.charged, row.taxable, row.tax, row.status } });
    }
    const RegisterRow &sum = bills.sales_total();
    // The summed row carries amounts only, so the label is made here and the text columns are left
    // blank. The number of bills leaves out voided and complimentary ones: five listed bills with
    // one of each give "Total sales (3 bills)".
    table.rows.push_back(
        { { "Total sales (" + std::to_string(bills.sales_bills()) + " bills)", std::monostate {},
              std::monostate {}, std::monostate {}, std::monostate {}, sum.gross, sum.discount, sum.charged,
              sum.taxable, sum.tax, std::monostate {} },
            ReportRow::Kind::Total });
    return table;
}

// Puts a name on the empty category for display only. The grouping in items_table compares the
// stored category, not this label.
std::string category_label(const std::string &category)
{
    return category.empty() ? std::string(UNCATEGORISED) : category;
}

// Walks two lists in step: categories() is built from the order of items(), so one iterator over
// the items is enough. Two Coffee items and one Tea item give the rows item, item, category, item,
// category, total. No estimate note is added, as this table has no GST columns.
ReportTable items_table(const ItemSales &sales, const ReportScope &scope)
{
    ReportTable table;
    table.name = "Item sales";
    table.heading = scope_heading("Item sales", scope);
    table.heading.push_back(bills_line(sales.counts()));
    table.columns = { { "Line", CellFormat::Text, 10 }, { "Category", CellFormat::Text, 18 },
        { "Code", CellFormat::Text, 8 }, { "Item", CellFormat::Text, 28 }, { "Qty", CellFormat::Count, 9 },
        { "Amount", CellFormat::Money, 14 } };
    const std::vector<ItemTotal> items = sales.items();
    const std::vector<ItemTotal> categories = sales.categories();
    auto item = items.begin();
    // Each category's items, then the category's own row.
    for (const ItemTotal &category : categories) {
        // The iterator is not reset between categories. If the two lists were ever ordered
        // differently, this loop would stop early and items would be missing from the table.
        for (; item != items.end() && item->category == category.category; ++item) {
            table.rows.push_back({ { std::string("item"), category_label(item->category), item->code,
                item->name, static_cast<long long>(item->qty), item->amount } });
        }
        table.rows.push_back(
            { { std::string("category"), category_label(category.category), std::monostate {},
                  std::monostate {}, static_cast<long long>(category.qty), category.amount },
                ReportRow::Kind::Apart });
    }
    const ItemTotal sum = sales.total();
    table.rows.push_back({ { std::string("total"), std::monostate {}, std::monostate {},
                               std::string("All items"), static_cast<long long>(sum.qty), sum.amount },
        ReportRow::Kind::Total });
    return table;
}

} // namespace

// The match is exact, so "GST" or an empty word gives none, and the caller has to deal with that.
std::optional<ReportKind> report_kind_named(const std::string &word)
{
    if (word == "gst")
        return ReportKind::GstSummary;
    if (word == "bills")
        return ReportKind::BillRegister;
    if (word == "items")
        return ReportKind::ItemSales;
    return std::nullopt;
}

std::string estimated_bills_note(long long estimated)
{
    if (estimated <= 0)
        return {};
    return std::to_string(estimated) + (estimated == 1 ? " bill was" : " bills were")
        + " sold before GST rates were stored with each bill: its GST is estimated with today's menu and "
          "shop rates.";
}

namespace {

// The terms matter only to the two GST collectors and the menu only to the item sales. ItemSales
// is returned after the switch so that every path returns a value; a new kind without its own case
// would end up there too.
std::variant<GstSummary, BillRegister, ItemSales> figures_of(
    ReportKind kind, const ReportTerms &terms, MenuByName menu)
{
    switch (kind) {
    case ReportKind::GstSummary:
        return GstSummary(terms);
    case ReportKind::BillRegister:
        return BillRegister(terms);
    case ReportKind::ItemSales:
        break;
    }
    return ItemSales(std::move(menu));
}

} // namespace

SalesReport::SalesReport(ReportKind kind, const ReportTerms &terms, MenuByName menu)
    : figures_(figures_of(kind, terms, std::move(menu)))
{
}

void SalesReport::add(const LedgerBill &bill)
{
    std::visit([&bill](auto &figures) { figures.add(bill); }, figures_);
}

const BillCounts &SalesReport::counts() const
{
    // The return type is spelled out because a lambda would otherwise return a copy, and the
    // method would hand out a reference to a temporary.
    return std::visit([](const auto &figures) -> const BillCounts & { return figures.counts(); }, figures_);
}

ReportTable SalesReport::table(const ReportScope &scope) const
{
    // The decayed type drops const and the reference, without which no comparison would match. The
    // branches must be if constexpr, since each layout function takes only its own collector and
    // the others would not compile.
    return std::visit(
        [&scope](const auto &figures) {
            using Figures = std::decay_t<decltype(figures)>;
            if constexpr (std::is_same_v<Figures, GstSummary>)
                return gst_table(figures, scope);
            else if constexpr (std::is_same_v<Figures, BillRegister>)
                return register_table(figures, scope);
            else
                return items_table(figures, scope);
        },
        figures_);
}

} // namespace brewnest
