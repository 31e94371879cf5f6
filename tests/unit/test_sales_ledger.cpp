// Period reports read from a ledger written by the store's own operations, against answers
// worked out by hand, and the periods the export offers.

#include "workflows/sales_report_export.h"

#include "billing/gst.h"
#include "core/errors.h"
#include "db/local_db.h"
#include "workflows/bill_correction.h"
#include "workflows/checkout.h"

#include "db_conn.h"
#include "golden.h"
#include "spreadsheet_text.h"
#include "store_fixture.h"

#include "services/printer.h"
#include "services/xlsx_reader.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>

#include <gtest/gtest.h>

#include <map>

using namespace brewnest;
using namespace brewnest::testing;

namespace {

// Adds each receipt row "GST @5.00%   1.23" to `sums` under its label.
void add_gst_rows(const std::string &receipt, std::map<std::string, Decimal> &sums)
{
    for (const QString &row : QString::fromStdString(receipt).split(QLatin1Char('\n'))) {
        const QStringList parts = row.simplified().split(QLatin1Char(' '));
        if (parts.size() == 3 && parts[1].startsWith(QLatin1Char('@')))
            sums[(parts[0] + parts[1]).toStdString()] += Decimal::parse(parts[2].toStdString());
    }
}

// Stands in for the printer and reports success, so the checkout path runs to its end without a
// device and still returns the receipt text.
const auto no_printer = [](const std::string &, bool, const std::string &) {
    return PrintResult { true, "printed" };
};

class SalesLedgerTest : public StoreTest {
protected:
    // Item ids, filled in by `SetUp` and used by the tests to look up names and prices.
    std::string tea, lassi, cake;

    void SetUp() override
    {
        db.set_setting("shop_name", "Chai Point");
        db.set_setting("gstin", "33ABCDE1234F1Z5");
        db.set_setting("gst_rate", "5");
        db.set_setting("receipt_template", "gst_cgst_sgst");
        // Tea and lassi get no rate of their own and so fall under the shop's 5 %; the cake
        // carries 18 %. The mix gives reports two rates to keep apart.
        tea = db.add_local_item("SMALL TEA", Decimal(12), "Tea");
        lassi = db.add_local_item("LASSI", Decimal(20), "Drinks");
        cake = db.add_local_item("CAKE", Decimal(100), "Snacks", Decimal(18));
        // Codes are written straight into the table. The cake is left without one, which is why
        // its code is empty in the item report.
        db_conn(db).exec("UPDATE items SET item_code = '1' WHERE name = 'SMALL TEA'");
        db_conn(db).exec("UPDATE items SET item_code = '33' WHERE name = 'LASSI'");
    }

    nlohmann::ordered_json sale(const std::string &item, int qty, const char *mode, const char *at,
        std::optional<Decimal> rate = std::nullopt)
    {
        // The item has to exist, as the result is dereferenced unchecked. Name and price come from
        // the menu, while `at` is a UTC time that decides the business date. Bill numbers follow
        // the order of these calls, so a new sale put in the middle of a test's list would
        // renumber the later ones.
        const ItemRow row = *db.get_item(item);
        Cart cart;
        cart.add(item, row.name, Decimal::parse(row.price), qty, rate);
        return db.save_bill(
            cart, mode, QDateTime::fromString(QString::fromLatin1(at), Qt::ISODate), std::nullopt, "ravi");
    }

    // One day of sales on 1 May 2024 (India time), written before the shop's rate went from 5 %
    // to 12 %, and one sale just after that midnight.
    void sell_the_day()
    {
        sale(tea, 2, "cash", "2024-05-01T10:00:00Z");
        // The added line has no item id, so the item report can place it under Drinks with code 33
        // by its name alone.
        db_conn(db).exec(
            "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal, "
            "gst_rate) SELECT 'lassi-line', id, NULL, 'LASSI', 1, '20', '20.00', '5' FROM bills "
            "WHERE bill_number = 'T-0001'");
        // The inserted line does not touch the stored total, so it is set by hand: 2 x 12.00 +
        // 20.00 = 44.00.
        db_conn(db).exec("UPDATE bills SET total = '44.00' WHERE bill_number = 'T-0001'");
        sale(cake, 1, "upi", "2024-05-01T10:05:00Z", Decimal(18));
        // T-0003, which stays in the register as voided but is left out of the sums.
        const auto voided = sale(lassi, 1, "cash", "2024-05-01T10:10:00Z");
        db.void_bill(voided["local_id"], "wrong order", "ravi", true);
        // T-0004: given away, so its 12.00 is reported beside the sales and not within them.
        sale(tea, 1, "complimentary", "2024-05-01T10:15:00Z");
        sale(tea, 1, "cash", "2024-05-01T18:29:59Z"); // 23:59:59 in India
        sale(tea, 1, "cash", "2024-05-01T18:30:00Z"); // 00:00 on 2 May
        // Becomes T-0007, the seventh sale. It is sold as three teas for 36.00 and corrected to
        // one, so reports must show 12.00.
        const auto corrected = sale(tea, 3, "cash", "2024-05-01T10:20:00Z");
        const auto bill = db.bill_by_number("T-0007");
        // A correction is given as pairs of line id and new quantity, which is why the stored
        // lines are read first.
        db.update_bill_quantities(
            corrected["local_id"], { { db.get_bill_lines(bill->id).at(0).id, 1 } }, true);
        sale(tea, 1, "cash", "2024-05-01T10:25:00Z");
        // T-0008 was sold by an older version, which kept neither rate nor template.
        db_conn(db).exec("UPDATE bill_items SET gst_rate = NULL WHERE bill_id = (SELECT id FROM bills WHERE "
                         "bill_number = 'T-0008')");
        db_conn(db).exec("UPDATE bills SET receipt_template = NULL WHERE bill_number = 'T-0008'");
        // This must come last. The bills above stored 5 % when they were sold, so the change may
        // affect just T-0008, whose stored rate was removed.
        db.set_setting("gst_rate", "12");
    }

    Grid exported(ReportKind kind, const char *from, const char *to, ReportExport *result = nullptr)
    {
        // Goes through a real file, so the tests cover reading the ledger, laying out the table
        // and writing the CSV together. Both dates are included in the range.
        const std::string path = dir.file("report.csv");
        const ReportExport done = export_sales_report(db, kind, { from, to }, path);
        if (result)
            *result = done;
        // Skips the three bytes of the UTF-8 mark, which would otherwise stick to the first column
        // title.
        return parse_csv(read_file(path).substr(3));
    }
};

} // namespace

TEST_F(SalesLedgerTest, GstSummaryOfADay)
{
    sell_the_day();
    ReportExport result;
    // 18 %: 100.00. 12 % (T-0008 at today's rate): 12.00 -> 10.71 + 1.29. 5 %: 44.00 and twice
    // 12.00 (T-0005 before midnight, T-0007 as corrected) -> 41.90 + 2.10, 11.43 + 0.57 each.
    EXPECT_EQ(exported(ReportKind::GstSummary, "2024-05-01", "2024-05-01", &result),
        (Grid { { "GST rate", "Taxable value", "CGST", "SGST", "IGST", "Total tax", "Gross" },
            { "18.00%", "84.75", "7.62", "7.63", "0.00", "15.25", "100.00" },
            { "12.00%", "10.71", "0.64", "0.65", "0.00", "1.29", "12.00" },
            { "5.00%", "64.76", "1.61", "1.63", "0.00", "3.24", "68.00" },
            { "Total", "160.22", "9.87", "9.91", "0.00", "19.78", "180.00" },
            { "Complimentary (not charged)", "", "", "", "", "", "12.00" } }));
    // Eight bills were written. T-0003 is voided and T-0006 belongs to the next day, which leaves
    // six; the complimentary T-0004 is among them.
    EXPECT_EQ(result.bills, 6);
    EXPECT_EQ(result.voided, 1);
    EXPECT_EQ(result.estimated, 1);
    EXPECT_NE(report_export_summary(result).find("1 bill was sold before GST rates were stored"),
        std::string::npos);
}

TEST_F(SalesLedgerTest, BillRegisterOfADayAndOfTheNextMorning)
{
    sell_the_day();
    // By business date, then in the order written.
    const Grid day = exported(ReportKind::BillRegister, "2024-05-01", "2024-05-01");
    // The voided bill keeps its own tax figures but does not reach the totals, and the
    // complimentary one shows a gross with nothing charged. The five others give 44 + 100 + 12 +
    // 12 + 12 = 180. T-0007 stands after T-0005 although its time is earlier, because rows keep
    // the order of writing.
    const Grid expected = {
        { "Bill number", "Date", "Time", "Cashier", "Mode", "Gross", "Discount", "Charged", "Taxable value",
            "Tax", "Status" },
        { "T-0001", "2024-05-01", "15:30", "ravi", "cash", "44.00", "0.00", "44.00", "41.90", "2.10",
            "active" },
        { "T-0002", "2024-05-01", "15:35", "ravi", "upi", "100.00", "0.00", "100.00", "84.75", "15.25",
            "active" },
        { "T-0003", "2024-05-01", "15:40", "ravi", "cash", "20.00", "0.00", "20.00", "19.05", "0.95",
            "voided" },
        { "T-0004", "2024-05-01", "15:45", "ravi", "complimentary", "12.00", "0.00", "0.00", "0.00", "0.00",
            "active" },
        { "T-0005", "2024-05-01", "23:59", "ravi", "cash", "12.00", "0.00", "12.00", "11.43", "0.57",
            "active" },
        { "T-0007", "2024-05-01", "15:50", "ravi", "cash", "12.00", "0.00", "12.00", "11.43", "0.57",
            "corrected" },
        { "T-0008", "2024-05-01", "15:55", "ravi", "cash", "12.00", "0.00", "12.00", "10.71", "1.29",
            "active" },
        { "Total sales (5 bills)", "", "", "", "", "180.00", "0.00", "180.00", "160.22", "19.78", "" },
    };
    EXPECT_EQ(day, expected);
    const Grid morning = exported(ReportKind::BillRegister, "2024-05-02", "2024-05-31");
    // Header, one bill and the totals row. T-0006 was sold on 1 May by UTC, yet belongs to 2 May
    // in India.
    ASSERT_EQ(morning.size(), 3u);
    EXPECT_EQ(morning[1][0], "T-0006");
    EXPECT_EQ(morning[1][2], "00:00");
}

TEST_F(SalesLedgerTest, ItemSalesByCategory)
{
    sell_the_day();
    // Quantities include what was given away, unlike the GST summary: tea is 2 + 1 + 1 + 1 + 1 = 6
    // with the complimentary cup and the corrected bill at its new quantity. The total of 192.00
    // is therefore the 180.00 of sales plus 12.00. The voided lassi is missing, and 30 April, a
    // day without sales, adds nothing.
    EXPECT_EQ(exported(ReportKind::ItemSales, "2024-04-30", "2024-05-01"),
        (Grid { { "Line", "Category", "Code", "Item", "Qty", "Amount" },
            { "item", "Drinks", "33", "LASSI", "1", "20.00" }, { "category", "Drinks", "", "", "1", "20.00" },
            { "item", "Snacks", "", "CAKE", "1", "100.00" }, { "category", "Snacks", "", "", "1", "100.00" },
            { "item", "Tea", "1", "SMALL TEA", "6", "72.00" }, { "category", "Tea", "", "", "6", "72.00" },
            { "total", "", "", "All items", "8", "192.00" } }));
}

TEST_F(SalesLedgerTest, WorkbookOfTheRegisterReadsBack)
{
    sell_the_day();
    const std::string path = dir.file("register.xlsx");
    export_sales_report(db, ReportKind::BillRegister, { "2024-05-01", "2024-05-01" }, path);
    const XlsxSheet sheet = read_active_sheet(path);
    // Gathers the texts by sheet row number. Blank cells add no entry, so positions in these
    // vectors are not column numbers once a row has gaps.
    std::map<int, std::vector<std::string>> rows;
    for (const XlsxRow &row : sheet.rows) {
        for (const auto &[column, cell] : row.cells)
            rows[row.number].push_back(cell.text);
    }
    EXPECT_EQ(rows[1], std::vector<std::string> { "Bill register" });
    EXPECT_EQ(rows[2], std::vector<std::string> { "Chai Point" });
    EXPECT_EQ(rows[3], std::vector<std::string> { "GSTIN: 33ABCDE1234F1Z5" });
    // Heading of 7 rows, a blank row, the header, 7 bills, the totals.
    EXPECT_EQ(rows[9].front(), "Bill number");
    // Date and amounts are stored as numbers, hence 45413 and 41.9, while the time is the text the
    // CSV shows too.
    EXPECT_EQ(rows[10],
        (std::vector<std::string> {
            "T-0001", "45413", "15:30", "ravi", "cash", "44", "0", "44", "41.9", "2.1", "active" }));
    // Date, time, cashier, mode and status are blank in the totals row, so six values follow one
    // another without gaps.
    EXPECT_EQ(rows[17],
        (std::vector<std::string> { "Total sales (5 bills)", "180", "0", "180", "160.22", "19.78" }));
}

TEST_F(SalesLedgerTest, DaySummaryEqualsTheSumOfTheDaysReceipts)
{
    // Receipts as checkout prints them, with mixed rates and a template change during the day.
    std::vector<std::string> receipts;
    // Items are named by key here and turned into ids further down. The last sale, at 18:00 UTC,
    // is 23:30 in India and so still belongs to 1 May. The complimentary one must add no tax on
    // either side of the comparison.
    const struct {
        const char *at;
        const char *receipt_template;
        std::vector<std::pair<std::string, int>> items;
        const char *mode;
    } sales[] = {
        { "2024-05-01T04:00:00Z", "gst_cgst_sgst", { { "tea", 3 }, { "cake", 1 } }, "cash" },
        { "2024-05-01T05:00:00Z", "gst_cgst_sgst", { { "tea", 1 } }, "upi" },
        { "2024-05-01T06:00:00Z", "gst_cgst_sgst", { { "lassi", 2 }, { "cake", 2 } }, "complimentary" },
        { "2024-05-01T07:00:00Z", "gst_igst", { { "cake", 1 }, { "lassi", 1 } }, "cash" },
        { "2024-05-01T08:00:00Z", "gst_igst", { { "tea", 7 } }, "upi" },
        { "2024-05-01T18:00:00Z", "gst_cgst_sgst", { { "tea", 1 }, { "lassi", 3 }, { "cake", 1 } }, "cash" },
    };
    const std::map<std::string, std::string> ids = { { "tea", tea }, { "lassi", lassi }, { "cake", cake } };
    for (const auto &sale : sales) {
        // Checkout is given no time and no template, so clock and setting have to be in place
        // before the bill is saved.
        clock.set(sale.at);
        db.set_setting("receipt_template", sale.receipt_template);
        Cart cart;
        for (const auto &[name, qty] : sale.items) {
            const ItemRow item = *db.get_item(ids.at(name));
            // Takes the item's rate from the database, as a sale at the counter needs it, instead
            // of fixing one in the test.
            cart.add(item.id, item.name, Decimal::parse(item.price), qty, db.item_gst_rate(item.id));
        }
        receipts.push_back(
            save_and_print_bill(db, cart, sale.mode, "ravi", dir.file("receipts"), no_printer).receipt_text);
    }

    std::map<std::string, Decimal> receipt_sums;
    for (const std::string &receipt : receipts)
        add_gst_rows(receipt, receipt_sums);
    // By now the shop's template is gst_cgst_sgst again. The two IGST bills come out right only if
    // the summary uses the template stored with each bill before these terms.
    GstSummary summary(ReportTerms { shop_gst_rate(db), shop_receipt_template(db) });
    db.read_ledger_bills(
        { "2024-05-01", "2024-05-01" }, [&summary](const LedgerBill &bill) { summary.add(bill); });
    std::map<std::string, Decimal> summary_sums;
    for (const auto &[rate, row] : summary.rates()) {
        const std::string half = (rate / Decimal(2)).to_fixed(2);
        summary_sums["GST@" + rate.to_fixed(2) + "%"] = row.tax;
        // Map equality compares keys as well as amounts, so a zero IGST entry for a rate without
        // such a receipt row would make the comparison fail. The same holds for the two halves
        // below.
        if (!row.igst.is_zero())
            summary_sums["IGST@" + rate.to_fixed(2) + "%"] = row.igst;
        if (!row.cgst.is_zero() || !row.sgst.is_zero()) {
            summary_sums["CGST@" + half + "%"] += row.cgst;
            summary_sums["SGST@" + half + "%"] += row.sgst;
        }
    }
    EXPECT_EQ(summary_sums, receipt_sums);
    // Without this count the comparison above would also pass with two empty maps, for instance if
    // the receipt rows changed shape and none were recognised.
    EXPECT_EQ(receipt_sums.size(), 8u); // GST, CGST, SGST and IGST rows at 18 % and at 5 %
}

TEST(ReportPeriods, AreWholeMonthsAndQuarters)
{
    // A date in the middle of a quarter: 20 May lies in April to June. Periods run to their last
    // day, even when that is still ahead of today.
    const QDate today(2024, 5, 20);
    const struct {
        ReportPeriod period;
        const char *first, *last;
    } cases[] = {
        { ReportPeriod::ThisMonth, "2024-05-01", "2024-05-31" },
        { ReportPeriod::LastMonth, "2024-04-01", "2024-04-30" },
        { ReportPeriod::ThisQuarter, "2024-04-01", "2024-06-30" },
    };
    for (const auto &c : cases) {
        const BizDateRange dates = period_dates(c.period, today);
        EXPECT_EQ(dates.first, c.first);
        EXPECT_EQ(dates.last, c.last);
    }
    // Edges of the calendar: January reaches back into the previous year, 31 March still belongs
    // to the first quarter, and February has 29 days in 2024.
    EXPECT_EQ(period_dates(ReportPeriod::LastMonth, QDate(2024, 1, 9)).first, "2023-12-01");
    EXPECT_EQ(period_dates(ReportPeriod::ThisQuarter, QDate(2024, 3, 31)).first, "2024-01-01");
    EXPECT_EQ(period_dates(ReportPeriod::ThisMonth, QDate(2024, 2, 10)).last, "2024-02-29");
}

TEST(ReportPeriods, CustomDatesAreChecked)
{
    // A single day is a valid range. Refused are a reversed range, a date not written year first,
    // and a day that does not exist, such as 30 February.
    EXPECT_EQ(checked_dates("2024-05-01", "2024-05-01").last, "2024-05-01");
    EXPECT_THROW(checked_dates("2024-05-02", "2024-05-01"), UserError);
    EXPECT_THROW(checked_dates("01-05-2024", "2024-05-01"), UserError);
    EXPECT_THROW(checked_dates("2024-05-01", "2024-02-30"), UserError);
}

TEST_F(SalesLedgerTest, ProgressCountsTheDaysAndCanStop)
{
    sell_the_day();
    std::vector<int> seen;
    // The callback gets the days done and the days in the range, both ends included: 30 April to 2
    // May makes 3. A day without sales counts as well. Returning true lets the export go on.
    export_sales_report(db, ReportKind::GstSummary, { "2024-04-30", "2024-05-02" }, dir.file("a.csv"),
        [&seen](int done, int total) {
            EXPECT_EQ(total, 3);
            seen.push_back(done);
            return true;
        });
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3 }));
    const std::string stopped = dir.file("b.xlsx");
    // Returning false stops the export with an exception of its own type, so a caller can tell a
    // cancelled report from a failed one.
    EXPECT_THROW(export_sales_report(db, ReportKind::GstSummary, { "2024-04-30", "2024-05-02" }, stopped,
                     [](int, int) { return false; }),
        ReportCancelled);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(stopped)));
    // Looks for any workbook in the folder, hidden ones too, so a partly written file under
    // another name ending in .xlsx would also be found. The pattern leaves out a.csv from the
    // first export.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path()))
                  .entryList({ QStringLiteral("*.xlsx") }, QDir::Files | QDir::Hidden)
                  .size(),
        0);
}

TEST_F(SalesLedgerTest, ACorrectionStoresTheTaxItsReceiptShows)
{
    clock.set("2024-05-01T04:00:00Z");
    Cart cart;
    for (const std::string &item : { tea, cake }) {
        const ItemRow row = *db.get_item(item);
        // Two of each: 24.00 of tea at the shop's 5 % and 200.00 of cake at its own 18 %.
        cart.add(row.id, row.name, Decimal::parse(row.price), 2, db.item_gst_rate(row.id));
    }
    save_and_print_bill(db, cart, "cash", "ravi", dir.file("receipts"), no_printer);
    const RecentBill bill = db.list_recent_bills().at(0);
    std::vector<BillLine> lines = db.get_bill_lines(bill.id);
    // Relies on the lines coming back in the order they were put in the cart, with the cake
    // second. The corrected tax is 1.14 on 24.00 plus 15.25 on 100.00, together 16.39. Taking 5 %
    // for the whole 124.00 would give 5.90.
    lines.at(1).qty = 1; // one cake, at 18 %, beside the tea at the shop's 5 %

    const SavedCorrection saved = save_and_reprint_correction(db, bill, lines, true, {});
    std::map<std::string, Decimal> gst_rows;
    add_gst_rows(saved.receipt_text, gst_rows);
    Decimal receipt_tax;
    for (const auto &[label, amount] : gst_rows)
        if (label.rfind("GST@", 0) == 0)
            receipt_tax += amount;
    // Makes sure the cake's own rate reached the reprinted receipt; otherwise receipt and stored
    // bill could agree on the same wrong figure.
    EXPECT_EQ(gst_rows.count("GST@18.00%"), 1u);
    EXPECT_EQ(db.bill_by_number(bill.bill_number)->tax, receipt_tax.to_fixed(2));
}
