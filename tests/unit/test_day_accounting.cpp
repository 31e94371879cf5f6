/*
 * Checks the figures of a business day: payment totals, the item report, expenses, counter closes,
 * the owner's report and ranges of days. Bills are stored with UTC times or other offsets but
 * count for their date in Kolkata, five and a half hours ahead of UTC. The tests enter sales,
 * expenses and closes through the store fixture and then read the reports back from the same
 * database. Most amounts are compared as text, which also fixes the number of decimals. The last
 * test builds a file in an older layout and lets LocalDB upgrade it on opening.
 */
#include "db/local_db.h"
#include "db_conn.h"

#include "core/instant.h"
#include "core/json_text.h"
#include "store_fixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::StoreTest;
using brewnest::testing::TempDir;
using ::testing::ElementsAre;

namespace {

// One string lets a single comparison cover the whole struct. Decimals show their scale, so a sum
// to which nothing was added reads "0" and not "0.00".
std::string totals_text(const DayTotals &t)
{
    return t.biz_date + " cash=" + t.cash.to_string() + " upi=" + t.upi.to_string()
        + " sales=" + t.sales_total.to_string() + " comp=" + t.complimentary_value.to_string()
        + " count=" + std::to_string(t.bill_count);
}

// A consistent set of figures: petty cash 0.00 plus cash sales 44.00 less expenses 4.00 gives the
// expected 40.00. The shortage is counted minus expected, so it is negative when money is missing:
// 38.50 counted gives -1.50. complimentary_value is left at its default.
CounterClose close_of(const std::string &cashier, const std::string &counted)
{
    CounterClose close;
    close.biz_date = "2024-05-01";
    close.cashier = cashier;
    close.petty_cash = Decimal::parse("0.00");
    close.sales_cash = Decimal::parse("44.00");
    close.sales_upi = Decimal::parse("20.00");
    close.sales_total = Decimal::parse("64.00");
    close.expenses_total = Decimal::parse("4.00");
    close.counted_cash = Decimal::parse(counted);
    close.expected_cash = Decimal::parse("40.00");
    close.shortage = close.counted_cash - close.expected_cash;
    close.eod_petty_cash = Decimal::parse("0.00");
    close.owner_amount = close.counted_cash;
    close.notes = "short day";
    return close;
}

} // namespace

class DayAccountingTest : public StoreTest {
protected:
    // One bill at a UTC instant, stored with any created_at text.
    void bill_at(const std::string &created_at, const std::string &mode, const std::string &total,
        const std::string &cashier = "ravi", const std::string &status = "active")
    {
        const auto payload = sell({ { "i-tea", "SMALL TEA", total } }, mode, cashier);
        // Rewrites the time and status in the row after a normal sale, so even a text that is no
        // date can be stored. The day figures have to follow the new created_at although the
        // statement sets no business date.
        SQLite::Statement set(
            brewnest::testing::db_conn(db), "UPDATE bills SET created_at = ?, status = ? WHERE local_id = ?");
        set.bind(1, created_at);
        set.bind(2, status);
        set.bind(3, payload["local_id"].get<std::string>());
        set.exec();
    }
};

// Cash is 2 x 12 + 20 = 44.00. The complimentary bill of 15.00 is kept out of the sales total but
// included in the count, while the voided bill and the one of 30 April appear nowhere.
TEST_F(DayAccountingTest, PaymentTotalsOfADay)
{
    sell({ { "i-tea", "SMALL TEA", "12", 2 }, { "i-lassi", "LASSI", "20" } }, "cash", "ravi");
    sell({ { "i-lassi", "LASSI", "20" } }, "upi", "asha");
    const auto voided = sell({ { "i-lassi", "LASSI", "20" } }, "cash", "ravi");
    db.void_bill(voided["local_id"], "mistake", "", true);
    sell({ { "i-tea", "SMALL TEA", "7.50", 2 } }, "complimentary", "");
    sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "ravi", "2024-04-30T10:00:00Z");

    EXPECT_EQ(totals_text(db.day_payment_totals()),
        "2024-05-01 cash=44.00 upi=20.00 sales=64.00 comp=15.00 count=3");
    // The name is trimmed before it is matched. The complimentary sale has no cashier, so it is
    // missing here and the count falls to 1.
    EXPECT_EQ(totals_text(db.day_payment_totals("2024-05-01", " ravi ")),
        "2024-05-01 cash=44.00 upi=0 sales=44.00 comp=0 count=1");
    // An empty cashier means no filter; it does not select the bills without a name.
    EXPECT_EQ(totals_text(db.day_payment_totals("2024-05-01", "")),
        "2024-05-01 cash=44.00 upi=20.00 sales=64.00 comp=15.00 count=3");
    EXPECT_EQ(
        totals_text(db.day_payment_totals("2024-05-02")), "2024-05-02 cash=0 upi=0 sales=0 comp=0 count=0");
    // A text that is no date is not refused: it comes back in the result with zero totals.
    EXPECT_EQ(
        totals_text(db.day_payment_totals("not a date")), "not a date cash=0 upi=0 sales=0 comp=0 count=0");
}

// In UTC, 1 May in Kolkata runs from 18:30 on 30 April up to, but not including, 18:30 on 1 May.
TEST_F(DayAccountingTest, BillsCountForTheirKolkataDateWhateverOffsetTheyWereStoredWith)
{
    // The totals are powers of two, so a sum tells exactly which bills were counted.
    const std::vector<std::pair<std::string, std::string>> bills = {
        { "2024-04-30T18:00:00+00:00", "1.00" }, // 23:30 in Kolkata, 30 April
        { "2024-04-30T18:45:00+00:00", "2.00" }, // 00:15 on 1 May
        { "2024-04-30T18:45:00", "4.00" }, // no offset: UTC
        { "2024-05-01T00:10:00+05:30", "8.00" }, // 1 May
        { "2024-04-30T22:00:00-08:00", "16.00" }, // 1 May 11:30
        { "2024-04-30T20:00:00-12:00", "32.00" }, // 1 May 13:30, dated a day earlier
        { "2024-05-01T18:29:59.999Z", "64.00" }, // last instant of 1 May
        { "2024-05-01T18:30:00+00:00", "128.00" }, // 2 May
        { "2024-05-02T02:00:00+14:00", "256.00" }, // 1 May 17:30, dated a day later
        { "garbage", "512.00" },
    };
    for (const auto &[at, total] : bills) {
        bill_at(at, "cash", total);
    }
    // 2 + 4 + 8 + 16 + 32 + 64 + 256 = 382. Missing are the bills of 30 April and 2 May and the
    // one whose time cannot be read.
    EXPECT_EQ(db.day_payment_totals("2024-05-01").cash.to_string(), "382.00");
    EXPECT_EQ(db.day_payment_totals("2024-04-30").cash.to_string(), "1.00");
    EXPECT_EQ(db.day_payment_totals("2024-05-02").cash.to_string(), "128.00");

    // The day figures read a window of bills; with the widest offsets too they must equal
    // a scan of every bill.
    bill_at("2024-04-29T23:00:00-23:59", "cash", "1024.00");
    // 00:30 on 3 May at +23:59 is 00:31 UTC on 2 May, so 06:01 that day in Kolkata. The bill
    // before it, 23:00 on 29 April at -23:59, is 22:59 UTC on 30 April and therefore 04:29 on 1
    // May, two dates after the one in its text.
    bill_at("2024-05-03T00:30:00+23:59", "cash", "2048.00");
    // Goes a day beyond the written dates on both sides, so a bill counted for a neighbouring day
    // would be noticed too.
    for (const char *day : { "2024-04-28", "2024-04-29", "2024-04-30", "2024-05-01", "2024-05-02",
             "2024-05-03", "2024-05-04" }) {
        Decimal scanned;
        // Adding up total without looking at mode or status is enough, because the bills in this
        // test are active cash bills.
        SQLite::Statement all(brewnest::testing::db_conn(db), "SELECT created_at, total FROM bills");
        while (all.executeStep()) {
            if (biz_date_of(all.getColumn(0).getString()) == std::string(day)) {
                scanned += Decimal::parse(all.getColumn(1).getString());
            }
        }
        EXPECT_EQ(db.day_payment_totals(day).cash, scanned) << day;
    }
}

// Sales are merged by item name across bills, with menu codes added for sorting. Complimentary
// sales count as sold items; voided bills and bills of other days do not.
TEST_F(DayAccountingTest, ItemReportMergesNamesAndSortsByCodeAsText)
{
    db.seed_demo_menu_if_empty();
    // Adds another menu item with the name KAALA TEA. A plain join on the name could count the one
    // sale twice, but the row must stay at quantity 1 and 15.00.
    brewnest::testing::db_conn(db).exec(
        "INSERT INTO items (id, name, price, item_code) VALUES ('dup', 'KAALA TEA', '15', '2')");
    sell({ { "a", "SMALL TEA", "12", 2 }, { "b", "BISCUIT", "5", 3 }, { std::nullopt, "zebra cake", "30" } });
    sell({ { "a", "SMALL TEA", "12" }, { "c", "KAALA TEA", "15" }, { std::nullopt, "Apple pie", "40" } });
    sell({ { "d", "LASSI", "20" } }, "complimentary");
    const auto voided = sell({ { "e", "MILK ROOZ", "35" } });
    db.void_bill(voided["local_id"], "mistake", "", true);
    sell({ { "a", "SMALL TEA", "12" } }, "cash", "ravi", "2024-05-02T10:00:00Z");

    std::vector<std::string> rows;
    for (const auto &row : db.day_item_report("2024-05-01")) {
        rows.push_back(row.item_code + "|" + row.item_name + "|" + std::to_string(row.qty) + "|"
            + row.amount.to_string());
    }
    // SMALL TEA is 2 + 1 = 3 at 12, so 36.00. Codes are ordered as text, which puts "33" before
    // "9", and items without a code follow at the end by name.
    EXPECT_THAT(rows,
        ElementsAre("1|SMALL TEA|3|36.00", "2|KAALA TEA|1|15.00", "33|LASSI|1|20.00", "9|BISCUIT|3|15.00",
            "|Apple pie|1|40.00", "|zebra cake|1|30.00"));
    EXPECT_TRUE(db.day_item_report("2024-04-01").empty());
}

// An expense without a date is booked on the clock's day, and particular and cashier are stored
// trimmed.
TEST_F(DayAccountingTest, ExpensesOfADayAndCashier)
{
    db.add_expense("  Milk ", Decimal::parse("0.10"), "", " ravi ");
    // Gives the two expenses of ravi different times, so that a list in time order has Milk first.
    clock.advance_ms(1000);
    const std::string second = db.add_expense("Sugar", Decimal::parse("0.20"), "2024-05-01", "ravi");
    db.add_expense("Gas", Decimal::parse("3.00"), "2024-05-01", "asha");
    db.add_expense("Old", Decimal::parse("9.00"), "2024-04-30");

    const auto ravi = db.list_expenses("2024-05-01", "ravi");
    ASSERT_EQ(ravi.size(), 2u);
    EXPECT_EQ(ravi[0].particular, "Milk");
    EXPECT_EQ(ravi[0].cashier, "ravi");
    EXPECT_EQ(ravi[0].amount, "0.10");
    EXPECT_EQ(ravi[0].created_at, "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(db.list_expenses().size(), 3u);
    // 0.10 + 0.20 gives exactly 0.30 in decimal arithmetic, which binary floating point would not.
    EXPECT_EQ(db.expenses_total("", "ravi").to_string(), "0.30");
    EXPECT_EQ(db.expenses_total().to_string(), "3.30");
    // A day without expenses totals "0.00", unlike the "0" of a day without bills.
    EXPECT_EQ(db.expenses_total("2024-05-02").to_string(), "0.00");

    db.delete_expense(second);
    EXPECT_EQ(db.expenses_total("", "ravi").to_string(), "0.10");
}

// Day and trimmed cashier name identify a close. Saving it again overwrites the earlier one, while
// another cashier gets a close of his own.
TEST_F(DayAccountingTest, OneCloseADayPerCashier)
{
    CounterClose first = close_of(" ravi ", "38.50");
    // Stored as JSON text with the keys in the order given and the rupee sign escaped to ASCII.
    first.cash_denoms = nlohmann::ordered_json { { "500", 0 }, { "₹10", 3 } };
    db.save_counter_close(first);
    const auto saved = db.get_counter_close("2024-05-01", "ravi");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->cashier, "ravi");
    EXPECT_EQ(saved->cash_denoms, "{\"500\": 0, \"\\u20b910\": 3}");
    // This field was left at its default and reads "0", while petty_cash was parsed from "0.00"
    // and keeps its two decimals.
    EXPECT_EQ(saved->complimentary_value, "0");
    EXPECT_EQ(saved->petty_cash, "0.00");
    EXPECT_EQ(saved->shortage, "-1.50");

    clock.advance_ms(60'000);
    CounterClose again = close_of("ravi", "40.00");
    again.complimentary_value = Decimal::parse("15.00");
    // A JSON string that already holds the text of an object is stored as it is, without another
    // pair of quotes; the empty string further down becomes "{}".
    again.cash_denoms = "{\"100\": 4}";
    db.save_counter_close(again);
    const auto replaced = db.get_counter_close("2024-05-01", "ravi");
    // The id survives the second save, but the figures and closed_at are those of the later one.
    EXPECT_EQ(replaced->id, saved->id);
    EXPECT_EQ(replaced->counted_cash, "40.00");
    EXPECT_EQ(replaced->shortage, "0.00");
    EXPECT_EQ(replaced->complimentary_value, "15.00");
    EXPECT_EQ(replaced->cash_denoms, "{\"100\": 4}");
    EXPECT_EQ(replaced->closed_at, "2024-05-01T10:01:00+00:00");

    clock.advance_ms(60'000);
    CounterClose other = close_of("asha", "10.00");
    other.cash_denoms = "";
    db.save_counter_close(other);
    // Listed by closing time: ravi's close moved to 10:01 when it was saved again, and asha's
    // follows at 10:02.
    const auto closes = db.list_counter_closes("2024-05-01");
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].cashier, "ravi");
    EXPECT_EQ(closes[1].cash_denoms, "{}");
    EXPECT_EQ(db.get_counter_close("2024-05-01")->cashier, "ravi"); // earliest of any cashier
    // A missing close is an empty optional and not an error, both for an unknown cashier and for a
    // day without closes.
    EXPECT_FALSE(db.get_counter_close("2024-05-01", "gopal"));
    EXPECT_FALSE(db.get_counter_close("2024-05-02"));
}

// The sales, expected cash and shortage set by close_of must not appear in the body. Of an expense
// only particular and amount are sent, without its id, date or cashier.
TEST_F(DayAccountingTest, CloseUploadBodyCarriesOnlyTheCountAndExpenses)
{
    CounterClose close = close_of("ravi", "38.5");
    close.expenses
        = { { "e1", "2024-05-01", "Milk — 2 packets", "4.00", "2024-05-01T09:00:00+00:00", "ravi" } };
    // The counted 38.5 is sent as "38.50", and the dash in the particular is escaped, so the body
    // is plain ASCII.
    EXPECT_EQ(to_json_text(counter_close_body(close)),
        "{\"biz_date\": \"2024-05-01\", \"cashier\": \"ravi\", \"counted_cash\": \"38.50\", \"petty_cash\": "
        "\"0.00\", "
        "\"eod_petty_cash\": \"0.00\", \"notes\": \"short day\", \"expenses\": [{\"particular\": \"Milk "
        "\\u2014 2 "
        "packets\", \"amount\": \"4.00\"}]}");
    // The close time, once stored, goes last.
    EXPECT_EQ(counter_close_body(close, "2024-05-01T15:30:00+00:00").back(), "2024-05-01T15:30:00+00:00");
    // The iterator points into a temporary that lives until the comparison is done, so reading
    // key() is valid here.
    EXPECT_EQ(std::prev(counter_close_body(close, "2024-05-01T15:30:00+00:00").end()).key(), "closed_at");
}

// Puts the separate day queries together for the clock's day, with one bill, one expense and two
// closes to gather.
TEST_F(DayAccountingTest, OwnerDayReportGathersTheDay)
{
    sell({ { "a", "SMALL TEA", "12", 2 } }, "cash", "ravi");
    db.add_expense("Milk", Decimal::parse("4.00"), "", "ravi");
    db.save_counter_close(close_of("ravi", "20.00"));
    // Separates the closing times, so that the single close in the report is clearly the earlier
    // one, ravi's, while the list holds both.
    clock.advance_ms(1000);
    db.save_counter_close(close_of("asha", "0.00"));

    const auto report = db.owner_day_report();
    EXPECT_EQ(report.biz_date, "2024-05-01");
    EXPECT_EQ(totals_text(report.totals), "2024-05-01 cash=24.00 upi=0 sales=24.00 comp=0 count=1");
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.expenses.size(), 1u);
    EXPECT_EQ(report.expenses_total.to_string(), "4.00");
    ASSERT_TRUE(report.counter_close);
    EXPECT_EQ(report.counter_close->cashier, "ravi");
    EXPECT_EQ(report.counter_closes.size(), 2u);
}

// A range includes both its first and its last day, and the days between: the 20.00 from 1 May is
// counted although neither end names it.
TEST_F(DayAccountingTest, RangesAddUpTheirDays)
{
    sell({ { "a", "SMALL TEA", "12", 2 } }, "cash", "ravi", "2024-04-30T10:00:00Z");
    sell({ { "b", "LASSI", "20" } }, "upi", "asha", "2024-05-01T10:00:00Z");
    sell({ { "a", "SMALL TEA", "12" } }, "complimentary", "ravi", "2024-05-02T10:00:00Z");
    sell({ { "a", "SMALL TEA", "12" } }, "cash", "ravi", "2024-05-03T10:00:00Z");

    // The totals of a range have no single date, so the text begins with an empty biz_date. 24.00
    // cash and 20.00 UPI make 44.00, and the complimentary 12.00 stands apart.
    EXPECT_EQ(totals_text(db.payment_totals_of_dates({ "2024-04-30", "2024-05-02" })),
        " cash=24.00 upi=20.00 sales=44.00 comp=12.00 count=3");
    EXPECT_EQ(totals_text(db.payment_totals_of_dates({ "2024-04-30", "2024-05-02" }, "ravi")),
        " cash=24.00 upi=0 sales=24.00 comp=12.00 count=2");
    std::vector<std::string> rows;
    for (const auto &row : db.item_report_of_dates({ "2024-05-01", "2024-05-03" }))
        rows.push_back(row.item_name + "|" + std::to_string(row.qty) + "|" + row.amount.to_string());
    // SMALL TEA joins the complimentary cup of 2 May and the paid one of 3 May into 2 and 24.00.
    // No menu was loaded, so there are no codes and the names decide the order.
    EXPECT_THAT(rows, ElementsAre("LASSI|1|20.00", "SMALL TEA|2|24.00"));
}

// A file of the earlier layout: bills without a stored business date, as that version wrote them.
TEST(DayAccountingUpgrade, BillsOfAnEarlierFileAreDatedOnceWhenItOpens)
{
    TempDir dir;
    const std::string path = dir.file("brewnest.db");
    // Pairs the stored time with the business date expected after the upgrade. The sixth lies one
    // microsecond past midnight in Kolkata and already belongs to 2 May; the unreadable time gets
    // an empty date.
    const std::vector<std::pair<std::string, std::string>> bills = {
        { "2024-04-30T18:00:00+00:00", "2024-04-30" },
        { "2024-04-30T18:45:00+00:00", "2024-05-01" },
        { "2024-04-30T18:45:00", "2024-05-01" },
        { "2024-04-30T20:00:00-12:00", "2024-05-01" },
        { "2024-05-02T02:00:00+14:00", "2024-05-01" },
        { "2024-05-01T18:30:00.000001+00:00", "2024-05-02" },
        { "garbage", "" },
    };
    {
        // The inner block closes this connection and its statements before LocalDB opens the same
        // file.
        SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The table has no biz_date column, so opening the file has to add it and fill it in.
        old.exec("CREATE TABLE bills (id TEXT PRIMARY KEY, local_id TEXT UNIQUE NOT NULL, "
                 "bill_number TEXT NOT NULL, total TEXT NOT NULL, discount TEXT NOT NULL DEFAULT '0', "
                 "tax TEXT NOT NULL DEFAULT '0', payment_mode TEXT NOT NULL, created_at TEXT NOT NULL, "
                 "synced INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'active', voided_at TEXT, "
                 "void_reason TEXT, voided_by TEXT, voided_by_role TEXT, created_by TEXT)");
        old.exec("CREATE TABLE bill_items (id TEXT PRIMARY KEY, bill_id TEXT NOT NULL, item_id TEXT, "
                 "item_name TEXT NOT NULL, qty INTEGER NOT NULL, unit_price TEXT NOT NULL, "
                 "subtotal TEXT NOT NULL, FOREIGN KEY(bill_id) REFERENCES bills(id))");
        old.exec("CREATE INDEX ix_bills_created_at ON bills(created_at)");
        old.exec("CREATE INDEX ix_bill_items_bill_id ON bill_items(bill_id)");
        // ?1 is used three times, so a single bound value such as "b0" serves as id, local_id and
        // bill number.
        SQLite::Statement bill(old,
            "INSERT INTO bills (id, local_id, bill_number, total, payment_mode, created_at, created_by) "
            "VALUES (?1, ?1, ?1, '10.00', 'cash', ?2, 'ravi')");
        SQLite::Statement line(old,
            "INSERT INTO bill_items (id, bill_id, item_name, qty, unit_price, subtotal) "
            "VALUES (?1, ?1, 'SMALL TEA', 1, '10', '10.00')");
        for (std::size_t i = 0; i < bills.size(); ++i) {
            const std::string id = "b" + std::to_string(i);
            bill.bind(1, id);
            bill.bind(2, bills[i].first);
            bill.exec();
            // A statement has to be reset before new values can be bound for the next bill.
            bill.reset();
            line.bind(1, id);
            line.exec();
            line.reset();
        }
    }

    LocalDB db(path);
    // rowid gives the order of insertion, which lets the rows be walked side by side with the list
    // above.
    SQLite::Statement dated(
        brewnest::testing::db_conn(db), "SELECT created_at, biz_date FROM bills ORDER BY rowid");
    for (const auto &[created_at, biz_date] : bills) {
        ASSERT_TRUE(dated.executeStep());
        // The upgrade must leave the original time text as it was and only add the date.
        EXPECT_EQ(dated.getColumn(0).getString(), created_at);
        EXPECT_EQ(dated.getColumn(1).getString(), biz_date) << created_at;
    }
    // Four of the seven bills fall on 1 May, at 10.00 each.
    EXPECT_EQ(totals_text(db.day_payment_totals("2024-05-01")),
        "2024-05-01 cash=40.00 upi=0 sales=40.00 comp=0 count=4");
    ASSERT_EQ(db.day_item_report("2024-05-02").size(), 1u);
    EXPECT_EQ(db.day_item_report("2024-05-02")[0].amount.to_string(), "10.00");
    // The file holds seven bills, so the next one gets number eight, even though the old bill
    // numbers do not have the T- form.
    EXPECT_EQ(db.next_bill_number(), "T-0008");
}
