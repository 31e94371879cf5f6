// A counter's day against a real tillowave-cloud: sign in, menu, bills, corrections, a void, a
// counter close, and a service that dies in the middle of an upload.

#include "db/local_db.h"
#include "demo_cloud.h"
#include "services/sync.h"

#include <gmock/gmock.h>

#include <thread>

namespace brewnest::testing {
namespace {

using Json = ApiClient::Json;

// Runs a counter's work against a live service: bills, corrections, voids and closes are saved in
// a LocalDB, flush_sync_queue uploads them, and the owner's summary shows what arrived. The menu
// is downloaded during set-up, because sell finds items by name in the local copy. Two tests take
// the service down and start it again on the same port, so that clients signed in earlier can
// still reach it, and then flush again to see that nothing is lost or counted twice.
class CounterDayTest : public DemoCloudTest {
protected:
    void SetUp() override
    {
        DemoCloudTest::SetUp();
        cashier = signed_in(DEMO_CASHIER);
        owner = signed_in(DEMO_OWNER);
        download_menu(*cashier, db, DEMO_SHOP, DEMO_SHOP);
    }

    // The reference points into items, which the next call replaces, so a row must be used before
    // another is looked up. sell does that by adding each line to the cart at once.
    const ItemRow &item(const std::string &name)
    {
        items = db.list_items();
        for (const ItemRow &row : items)
            if (row.name == name)
                return row;
        throw std::runtime_error("no menu item " + name);
    }

    // Saves the bill in the local database only; the service learns of it at the next flush. The
    // returned local_id is what later corrections and voids refer to.
    Json sell(const std::vector<std::pair<std::string, int>> &lines, const std::string &mode)
    {
        Cart cart;
        for (const auto &[name, qty] : lines) {
            const ItemRow &row = item(name);
            cart.add(row.id, row.name, Decimal::parse(row.price), qty);
        }
        return db.save_bill(cart, mode, std::nullopt, std::nullopt, DEMO_CASHIER);
    }

    // save_bill's result is used by its local_id, but get_bill_lines wants the id of the row, so
    // this translates one into the other. A bill missing from the recent list gives an empty
    // string.
    std::string bill_id(const std::string &local_id) const
    {
        for (const RecentBill &bill : db.list_recent_bills())
            if (bill.local_id == local_id)
                return bill.id;
        return {};
    }

    Json summary() const { return owner->fetch_summary(DEMO_SHOP, "today"); }

    std::vector<ItemRow> items;
    // Must stay above db, which is opened from it. It is also kept so that a worker thread can
    // open a connection of its own to the same file.
    std::string db_path = dir.file("pos/data/brewnest.db");
    LocalDB db { db_path };
    std::unique_ptr<ApiClient> cashier, owner;
};

TEST_F(CounterDayTest, BillsCorrectionsVoidAndCloseReachTheOwner)
{
    // The downloaded menu replaced the local one: the service's ids and GST receipts at 5 %.
    EXPECT_EQ(db.list_items().size(), 8u);
    EXPECT_EQ(db.get_setting("receipt_template"), "gst_cgst_sgst");
    EXPECT_EQ(db.get_setting("shop_name"), "Demo Tea Shop");

    const Json cash = sell({ { "SMALL TEA", 2 }, { "LASSI", 1 } }, "cash");
    const Json upi = sell({ { "BUTTERMILK", 1 } }, "upi");
    sell({ { "BISCUIT", 3 } }, "complimentary");
    FlushResult flushed = flush_sync_queue(db, *cashier, DEMO_SHOP);
    EXPECT_EQ(flushed.succeeded, 3);
    EXPECT_EQ(flushed.failed, 0);
    EXPECT_EQ(db.pending_upload_count(), 0);

    Json s = summary();
    EXPECT_EQ(s["bill_count"], 3);
    // Two teas at 12 and a lassi at 20 make 44 in cash, and the buttermilk adds 25 by UPI: 69. The
    // three biscuits, worth 15, are left out of the total although their bill is among the 3
    // counted.
    EXPECT_EQ(s["today_total"], "69.00");
    EXPECT_EQ(s["cash_total"], "44.00");
    EXPECT_EQ(s["upi_total"], "25.00");
    EXPECT_EQ(s["complimentary_total"], "15.00");
    EXPECT_EQ(s["items"][0]["item_name"], "BISCUIT");
    EXPECT_EQ(s["items"][0]["qty"], 3);

    // One tea less on the cash bill, and the UPI bill voided.
    std::string tea_line;
    for (const BillLine &line : db.get_bill_lines(bill_id(cash["local_id"])))
        if (line.item_name == "SMALL TEA")
            tea_line = line.id;
    ASSERT_FALSE(tea_line.empty());
    // Quantities are set by line id, and 1 is the new quantity, not the number taken off.
    db.update_bill_quantities(cash["local_id"], { { tea_line, 1 } }, false);
    db.void_bill(upi["local_id"], "customer left", DEMO_CASHIER, false);
    flushed = flush_sync_queue(db, *cashier, DEMO_SHOP);
    // The correction and the void are uploaded as one entry each.
    EXPECT_EQ(flushed.succeeded, 2);
    EXPECT_EQ(flushed.failed, 0);

    s = summary();
    // The cash and the complimentary bill remain. Cash falls by one tea, 44 - 12 = 32, and the
    // voided 25 moves from the UPI total to the void total.
    EXPECT_EQ(s["bill_count"], 2);
    EXPECT_EQ(s["cash_total"], "32.00");
    EXPECT_EQ(s["upi_total"], "0.00");
    EXPECT_EQ(s["today_total"], "32.00");
    EXPECT_EQ(s["void_count"], 1);
    EXPECT_EQ(s["void_total"], "25.00");
    EXPECT_EQ(s["voids"][0]["reason"], "customer left");
    EXPECT_TRUE(s["counter_close"].is_null());

    // The counter close as the close dialog saves it and the window uploads it.
    const std::string today = db.biz_date_key();
    db.add_expense("Milk", Decimal::parse("10.00"), today, DEMO_CASHIER);
    const DayTotals totals = db.day_payment_totals(today, DEMO_CASHIER);
    CounterClose close;
    close.biz_date = today;
    close.cashier = DEMO_CASHIER;
    close.petty_cash = Decimal::parse("0.00");
    close.sales_cash = totals.cash;
    close.sales_upi = totals.upi;
    close.sales_total = totals.sales_total;
    close.complimentary_value = totals.complimentary_value;
    close.expenses_total = db.expenses_total(today, DEMO_CASHIER);
    close.counted_cash = Decimal::parse("20.00");
    // Cash sales of 32 less 10 for milk leave 22 expected. With 20 counted the shortage is 20 - 22
    // = -2, so a negative figure means that money is missing.
    close.expected_cash = close.sales_cash - close.expenses_total;
    close.shortage = close.counted_cash - close.expected_cash;
    close.eod_petty_cash = Decimal::parse("0.00");
    close.owner_amount = close.counted_cash;
    close.notes = "short by two";
    db.save_counter_close(close);
    Json expenses = Json::array();
    for (const ExpenseRow &e : db.list_expenses(today, DEMO_CASHIER))
        expenses.push_back({ { "particular", e.particular }, { "amount", e.amount } });
    // Only the counted cash, petty cash, notes and expense rows are sent. The sales, expected cash
    // and shortage checked below must therefore be worked out by the service from the bills it
    // holds, and agree with the local figures.
    cashier->sync_counter_close(DEMO_SHOP,
        { { "biz_date", today }, { "cashier", DEMO_CASHIER },
            { "counted_cash", close.counted_cash.to_fixed(2) }, { "petty_cash", "0.00" },
            { "eod_petty_cash", "0.00" }, { "notes", close.notes }, { "expenses", expenses } });

    const Json cc = summary()["counter_close"];
    ASSERT_TRUE(cc.is_object());
    EXPECT_EQ(cc["sales_cash"], close.sales_cash.to_fixed(2));
    EXPECT_EQ(cc["expenses_total"], "10.00");
    EXPECT_EQ(cc["expected_cash"], close.expected_cash.to_fixed(2));
    EXPECT_EQ(cc["shortage"], close.shortage.to_fixed(2));
    EXPECT_EQ(cc["shortage"], "-2.00");
    EXPECT_EQ(cc["suggested_owner_amount"], "20.00");
}

TEST_F(CounterDayTest, ServiceDyingMidFlushLosesNothingAndCountsNothingTwice)
{
    constexpr int BILLS = 150;
    // Odd numbers are UPI and even ones cash, 75 of each. At 12 a tea both totals must come to
    // 900.
    for (int i = 0; i < BILLS; ++i)
        sell({ { "SMALL TEA", 1 } }, i % 2 ? "upi" : "cash");

    // The sync worker flushes on its own connection while the service is killed under it.
    FlushResult interrupted;
    std::thread worker([&] {
        LocalDB worker_db(db_path);
        interrupted = flush_sync_queue(worker_db, *cashier, DEMO_SHOP);
    });
    ASSERT_TRUE(cloud.wait_for_log("POST /api/v1/shops/DEMO01/bills/sync 201", 20, std::chrono::seconds(30)));
    const int port = cloud.port();
    cloud.kill();
    // interrupted is written by the worker, so it may be read only after the join.
    worker.join();
    EXPECT_GT(interrupted.failed, 0) << "the service died before the flush was over";
    // Bills the flush could not deliver are counted as failed, so the two numbers together cover
    // all 150, and the failed ones must still be waiting in the queue.
    EXPECT_EQ(interrupted.succeeded + interrupted.failed, BILLS);
    EXPECT_EQ(db.pending_upload_count(), interrupted.failed);

    cloud.start(port);
    const FlushResult resumed = flush_sync_queue(db, *cashier, DEMO_SHOP);
    EXPECT_EQ(resumed.failed, 0);
    EXPECT_EQ(db.pending_upload_count(), 0);

    // Whatever the service had stored before it died counts once.
    const Json s = summary();
    // A bill can be stored by the service while its answer is lost, and is then sent a second
    // time. Exactly 150 shows that the repeat was recognised.
    EXPECT_EQ(s["bill_count"], BILLS);
    EXPECT_EQ(s["cash_total"], "900.00");
    EXPECT_EQ(s["upi_total"], "900.00");
    EXPECT_EQ(s["items"][0]["qty"], BILLS);
}

TEST_F(CounterDayTest, ACloseSavedWhileTheServiceIsDownReachesTheOwnerWithTheNextSync)
{
    sell({ { "SMALL TEA", 2 } }, "cash");
    // The bill is uploaded first, so that the pending count further down speaks for the close
    // alone.
    ASSERT_EQ(flush_sync_queue(db, *cashier, DEMO_SHOP).failed, 0);
    const std::string today = db.biz_date_key();
    auto close_with = [&](const char *counted) {
        CounterClose close;
        close.biz_date = today;
        close.cashier = DEMO_CASHIER;
        close.counted_cash = Decimal::parse(counted);
        close.notes = "closed offline";
        return counter_close_body(close);
    };

    const int port = cloud.port();
    cloud.stop();
    db.queue_counter_close(close_with("15.00"));
    // The direct upload fails while the service is down, which leaves the queued copy as the only
    // way for the close to get there.
    EXPECT_THROW(cashier->sync_counter_close(DEMO_SHOP, close_with("15.00")), ApiError);
    db.queue_counter_close(close_with("16.00")); // closed again, still offline: the newer one waits
    EXPECT_EQ(db.pending_upload_count(), 1);

    cloud.start(port);
    const FlushResult flushed = flush_sync_queue(db, *cashier, DEMO_SHOP);
    EXPECT_EQ(flushed.succeeded, 1);
    EXPECT_EQ(flushed.failed, 0);
    EXPECT_EQ(db.pending_upload_count(), 0);
    const Json cc = summary()["counter_close"];
    ASSERT_TRUE(cc.is_object());
    // The second count replaced the first in the queue, so 16.00 arrives and 15.00 is never
    // uploaded.
    EXPECT_EQ(cc["counted_cash"], "16.00");
}

} // namespace
} // namespace brewnest::testing
