// Period reports from bills as the ledger stores them, against answers worked out by hand.

#include "billing/report_table.h"
#include "billing/sales_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brewnest;

namespace {

// A bill line in short form, with price and rate as text so that they become exact decimals and
// never pass through floating point.
struct Line {
    const char *name;
    const char *price;
    int qty;
    std::optional<const char *> rate; // as stored at sale; none on older bills
};

LedgerBill bill(const char *number, const char *mode, const char *total, std::vector<Line> lines,
    std::optional<std::string> receipt_template = std::string("gst_cgst_sgst"))
{
    // Builds a bill without a database. The total is passed in and not worked out from the lines,
    // so a caller must keep the two in step, or give 0 for a complimentary bill. The creation time
    // of 10:00 UTC is 15:30 on the shop clock.
    LedgerBill made;
    made.bill_number = number;
    made.created_at = "2024-05-01T10:00:00+00:00";
    made.biz_date = "2024-05-01";
    made.cashier = "ravi";
    made.payment_mode = mode;
    made.total = Decimal::parse(total);
    made.receipt_template = std::move(receipt_template);
    for (const Line &line : lines) {
        // The lines have no item id, so the item report has to find code and category by name.
        made.lines.emplace_back(std::nullopt, line.name, Decimal::parse(line.price), line.qty,
            line.rate ? std::optional<Decimal>(Decimal::parse(*line.rate)) : std::nullopt);
        // One line without a stored rate is enough to mark the whole bill as estimated.
        made.rates_estimated = made.rates_estimated || !line.rate;
    }
    return made;
}

// Sales of one day: two GST bills with 5 % and 18 % lines, an IGST bill, a bill of an older
// version (no stored rate or template: today's terms apply), a bill on the simple template,
// a voided bill and a complimentary one.
std::vector<LedgerBill> day_of_bills()
{
    // The flag is set after building, as `bill` makes plain active bills. The lines stay, since
    // the register still shows what a voided bill was worth.
    LedgerBill voided = bill("T-0003", "cash", "20.00", { { "LASSI", "20", 1, "5" } });
    voided.voided = true;
    LedgerBill corrected
        = bill("T-0002", "upi", "112.00", { { "SANDWICH", "100", 1, "18" }, { "SMALL TEA", "12", 1, "5" } });
    corrected.corrected = true;
    return {
        bill("T-0001", "cash", "44.00", { { "SMALL TEA", "12", 2, "5" }, { "LASSI", "20", 1, "5" } }),
        corrected,
        voided,
        bill("T-0004", "complimentary", "0", { { "LASSI", "20", 1, "5" } }),
        bill("T-0005", "cash", "105.00", { { "COFFEE", "105", 1, "5" } }, std::string("gst_igst")),
        bill("T-0006", "cash", "1.05", { { "SMALL TEA", "1.05", 1, std::nullopt } }, std::nullopt),
        bill("T-0007", "cash", "30.00", { { "SAMOSA", "15", 2, "5" } }, std::string("simple")),
    };
}

// The terms for bills that stored none. In `day_of_bills` they apply to T-0006, whose 1.05 then
// splits into 1.00 and 0.05.
const ReportTerms TODAY { Decimal(5), "gst_cgst_sgst" };

std::string money(const ReportCell &cell)
{
    // A cell that holds no amount gives "-", so a blank or a wrongly typed cell cannot pass for
    // 0.00.
    const auto *amount = std::get_if<Decimal>(&cell);
    return amount ? amount->quantize(2).to_fixed(2) : std::string("-");
}

std::string text(const ReportCell &cell)
{
    // Likewise "-" means that the cell holds no text at all, which differs from an empty text.
    const auto *value = std::get_if<std::string>(&cell);
    return value ? *value : std::string("-");
}

} // namespace

TEST(GstSummary, SumsEachRateOfTheReceiptsAndKeepsVoidsAndComplimentaryApart)
{

    // 18 %: 100.00 -> 84.75 + 15.25 (7.62 / 7.63).
    // 5 %: 44.00 -> 41.90 + 2.10 (1.05 / 1.05); 12.00 -> 11.43 + 0.57 (0.28 / 0.29);
    //      105.00 IGST -> 100.00 + 5.00; 1.05 at today's rate -> 1.00 + 0.05 (0.02 / 0.03).
    struct Expected {
        const char *label, *taxable, *cgst, *sgst, *igst, *tax, *gross;
    };
    // The 5 % row adds the figures of four bills: 41.90 + 11.43 + 100.00 + 1.00 = 154.33 taxable.
    // T-0007 stored 5 % on its line, but its simple receipt shows no tax, so its 30.00 goes to a
    // row of its own and still counts in the total gross.
    const std::vector<Expected> expected = {
        { "18.00%", "84.75", "7.62", "7.63", "0.00", "15.25", "100.00" },
        { "5.00%", "154.33", "1.35", "1.37", "5.00", "7.72", "162.05" },
        { "No GST on receipt", "30.00", "0.00", "0.00", "0.00", "0.00", "30.00" },
        { "Total", "269.08", "8.97", "9.00", "5.00", "22.97", "292.05" },
    };
    SalesReport report(ReportKind::GstSummary, TODAY);
    for (const LedgerBill &sale : day_of_bills())
        report.add(sale);
    const ReportTable laid_out
        = report.table({ "Demo Tea Shop", "33ABCDE1234F1Z5", "2024-05-01", "2024-05-01" });
    // One row more than the sales rows, for the complimentary amount. As an ASSERT it also keeps
    // the indexing below within bounds.
    ASSERT_EQ(laid_out.rows.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &cells = laid_out.rows[i].cells;
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(text(cells[0]), expected[i].label);
        EXPECT_EQ(std::vector<std::string>({ money(cells[1]), money(cells[2]), money(cells[3]),
                      money(cells[4]), money(cells[5]), money(cells[6]) }),
            std::vector<std::string>({ expected[i].taxable, expected[i].cgst, expected[i].sgst,
                expected[i].igst, expected[i].tax, expected[i].gross }));
    }
    // The total is not the last row here: the complimentary amount follows it and is marked Apart
    // because the total does not contain it.
    EXPECT_EQ(laid_out.rows[3].kind, ReportRow::Kind::Total);
    const ReportRow &apart = laid_out.rows.back();
    EXPECT_EQ(apart.kind, ReportRow::Kind::Apart);
    EXPECT_EQ(text(apart.cells[0]), "Complimentary (not charged)");
    // The 20.00 comes from the price of the lassi, since the bill's own total is 0.
    EXPECT_EQ(money(apart.cells[6]), "20.00");

    // Seven bills less the voided one. The complimentary bill is counted here as well as on its
    // own line, so the numbers are not meant to add up to seven.
    EXPECT_EQ(report.counts().counted, 6);
    EXPECT_EQ(report.counts().voided, 1);
    EXPECT_EQ(report.counts().complimentary, 1);
    EXPECT_EQ(report.counts().estimated, 1);
    // The last heading line is there because T-0006 has no stored rate. The GSTIN line is filled
    // from the second value given to `table`.
    EXPECT_EQ(laid_out.heading,
        (std::vector<std::string> { "GST summary", "Demo Tea Shop", "GSTIN: 33ABCDE1234F1Z5",
            "Business dates 2024-05-01 to 2024-05-01 (India time)",
            "Bills: 6 counted (1 complimentary, ₹20.00 not charged), 1 voided and left out.",
            "1 bill was sold before GST rates were stored with each bill: its GST is estimated with today's "
            "menu "
            "and shop rates." }));
}

TEST(GstSummary, OlderBillsTakeTodaysTemplateAndRate)
{
    // Today the shop prints IGST receipts at 12 %: the older bill's 112.00 is 100.00 + 12.00 IGST.
    GstSummary summary(ReportTerms { Decimal(12), "gst_igst" });
    // Neither the line's rate nor the bill's template is given, so both have to come from the
    // terms: 112.00 / 1.12 = 100.00. Since the template is gst_igst, the whole 12.00 is IGST and
    // CGST stays zero.
    summary.add(bill("T-0001", "cash", "112.00", { { "THALI", "112", 1, std::nullopt } }, std::nullopt));
    ASSERT_EQ(summary.rates().size(), 1u);
    const auto &[rate, row] = *summary.rates().begin();
    EXPECT_EQ(rate.to_fixed(2), "12.00");
    EXPECT_EQ(row.taxable.to_fixed(2), "100.00");
    EXPECT_EQ(row.igst.to_fixed(2), "12.00");
    EXPECT_TRUE(row.cgst.is_zero());
}

TEST(BillRegister, ListsEveryBillAndTotalsTheSales)
{
    SalesReport report(ReportKind::BillRegister, TODAY);
    for (const LedgerBill &sale : day_of_bills())
        report.add(sale);
    // The shop has no GSTIN here, which must not keep the report from being laid out.
    const ReportTable table = report.table({ "Demo Tea Shop", "", "2024-05-01", "2024-05-01" });
    // Eleven columns exist but nine are compared below; cells 3 and 6, cashier and discount, are
    // passed over.
    ASSERT_EQ(table.columns.size(), 11u);
    // number, date, time (India), mode, gross, charged, taxable, tax, status
    const std::vector<std::vector<std::string>> expected = {
        { "T-0001", "2024-05-01", "15:30", "cash", "44.00", "44.00", "41.90", "2.10", "active" },
        { "T-0002", "2024-05-01", "15:30", "upi", "112.00", "112.00", "96.18", "15.82", "corrected" },
        { "T-0003", "2024-05-01", "15:30", "cash", "20.00", "20.00", "19.05", "0.95", "voided" },
        { "T-0004", "2024-05-01", "15:30", "complimentary", "20.00", "0.00", "0.00", "0.00", "active" },
        { "T-0005", "2024-05-01", "15:30", "cash", "105.00", "105.00", "100.00", "5.00", "active" },
        { "T-0006", "2024-05-01", "15:30", "cash", "1.05", "1.05", "1.00", "0.05", "active" },
        { "T-0007", "2024-05-01", "15:30", "cash", "30.00", "30.00", "30.00", "0.00", "active" },
        { "Total sales (5 bills)", "-", "-", "-", "292.05", "292.05", "269.08", "22.97", "-" },
    };
    ASSERT_EQ(table.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &c = table.rows[i].cells;
        EXPECT_EQ((std::vector<std::string> { text(c[0]), text(c[1]), text(c[2]), text(c[4]), money(c[5]),
                      money(c[7]), money(c[8]), money(c[9]), text(c[10]) }),
            expected[i]);
    }
    EXPECT_EQ(table.rows.back().kind, ReportRow::Kind::Total);
}

TEST(BillRegister, TimesAreOnTheShopClockAroundMidnight)
{
    BillRegister bills(TODAY);
    // The two bills are one second apart around 18:30 UTC, which is midnight in India at five and
    // a half hours ahead. The register must take the time from `created_at` and convert it,
    // dropping the seconds.
    LedgerBill late = bill("T-0001", "cash", "12.00", { { "TEA", "12", 1, "5" } });
    late.created_at = "2024-05-01T18:29:59+00:00";
    LedgerBill early = late;
    early.created_at = "2024-05-01T18:30:00+00:00";
    bills.add(late);
    bills.add(early);
    EXPECT_EQ(bills.rows()[0].time, "23:59");
    EXPECT_EQ(bills.rows()[1].time, "00:00");
}

TEST(ItemSales, GroupsItemsByCategoryWithComplimentaryAndWithoutVoids)
{
    // Maps an item name to its code and category. The sandwich has a category but an empty code,
    // and SAMOSA is left out on purpose to reach the uncategorised group.
    const MenuByName menu = { { "SMALL TEA", { "1", "Tea" } }, { "LASSI", { "33", "Drinks" } },
        { "COFFEE", { "2", "Tea" } }, { "SANDWICH", { "", "Snacks" } } };
    SalesReport report(ReportKind::ItemSales, TODAY, menu);
    for (const LedgerBill &sale : day_of_bills())
        report.add(sale);
    const ReportTable table = report.table({ "Demo Tea Shop", "", "2024-05-01", "2024-05-01" });
    // Categories by name, the uncategorised (SAMOSA, no menu item) last; items by code.
    const std::vector<std::vector<std::string>> expected = {
        { "item", "Drinks", "33", "LASSI", "2", "40.00" },
        { "category", "Drinks", "-", "-", "2", "40.00" },
        { "item", "Snacks", "", "SANDWICH", "1", "100.00" },
        { "category", "Snacks", "-", "-", "1", "100.00" },
        { "item", "Tea", "1", "SMALL TEA", "4", "37.05" },
        { "item", "Tea", "2", "COFFEE", "1", "105.00" },
        { "category", "Tea", "-", "-", "5", "142.05" },
        { "item", "Uncategorised", "", "SAMOSA", "2", "30.00" },
        { "category", "Uncategorised", "-", "-", "2", "30.00" },
        { "total", "-", "-", "All items", "10", "312.05" },
    };
    ASSERT_EQ(table.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &c = table.rows[i].cells;
        // Quantities are held as `long long`, so a count stored as any other type would show as
        // "-" and fail the comparison.
        const auto *qty = std::get_if<long long>(&c[4]);
        EXPECT_EQ((std::vector<std::string> { text(c[0]), text(c[1]), text(c[2]), text(c[3]),
                      qty ? std::to_string(*qty) : "-", money(c[5]) }),
            expected[i]);
    }
}

TEST(ReportKind, IsNamedByTheCommandWords)
{
    // The words are matched exactly: "GST" in capitals names no report and gives an empty result,
    // not an exception.
    EXPECT_EQ(report_kind_named("gst"), ReportKind::GstSummary);
    EXPECT_EQ(report_kind_named("bills"), ReportKind::BillRegister);
    EXPECT_EQ(report_kind_named("items"), ReportKind::ItemSales);
    EXPECT_EQ(report_kind_named("GST"), std::nullopt);
}
