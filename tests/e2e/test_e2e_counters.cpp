// Two billing PCs of one shop, each with its own counter code, billing offline and then
// syncing to a real tillowave-cloud; and a menu changed at one counter reaching the other.

#include "db/local_db.h"
#include "db_conn.h"
#include "demo_cloud.h"
#include "manual_clock.h"
#include "services/sync.h"
#include "ui/billing/sync_worker.h"
#include "workflows/menu_edits.h"
#include "workflows/session.h"

#include <QSignalSpy>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gmock/gmock.h>

namespace brewnest::testing {
namespace {

using Json = ApiClient::Json;
using ::testing::ElementsAre;
using ::testing::Pair;

// One billing PC: its own database and sign-in, with the demo shop's menu.
struct Counter {
    // Takes over the signed-in client and fetches the menu at once, so a Counter has to be made
    // while the service is running. Afterwards it can bill offline from its own copy.
    Counter(const std::string &path, std::unique_ptr<ApiClient> signed_in)
        : db(path)
        , api(std::move(signed_in))
    {
        download_menu(*api, db, DEMO_SHOP, DEMO_SHOP);
    }

    // Bills only tea, and only into this counter's database. The bill is made out in
    // DEMO_CASHIER's name even when the counter was signed in as the manager. A menu without the
    // item throws, so a test cannot go on with no bill.
    Json sell(int teas, const std::string &mode)
    {
        for (const ItemRow &row : db.list_items())
            if (row.name == "SMALL TEA") {
                Cart cart;
                cart.add(row.id, row.name, Decimal::parse(row.price), teas);
                return db.save_bill(cart, mode, std::nullopt, std::nullopt, DEMO_CASHIER);
            }
        throw std::runtime_error("no SMALL TEA on the menu");
    }

    // Reads the waiting upload straight from the queue table as raw text, so that tests can check
    // its exact ending and not just its parsed values. The result is empty if the bill has no
    // entry.
    std::string queued_text(const std::string &local_id)
    {
        SQLite::Statement q(db_conn(db), "SELECT payload FROM sync_queue WHERE bill_local_id = ?");
        q.bind(1, local_id);
        return q.executeStep() ? q.getColumn(0).getString() : std::string();
    }

    LocalDB db;
    std::unique_ptr<ApiClient> api;
};

class CountersTest : public DemoCloudTest {
protected:
    // Each name gets its own folder and so its own database, which is what makes two counters
    // number their bills independently.
    std::unique_ptr<Counter> counter(const std::string &name, const std::string &username)
    {
        return std::make_unique<Counter>(dir.file(name + "/brewnest.db"), signed_in(username));
    }

    // Every bill the service holds, by number, with its counter code ("" for none).
    std::vector<std::pair<std::string, std::string>> stored_bills()
    {
        // Reads the service's own file instead of asking its API, so a bill stored twice would
        // show up as two rows. It is opened read-only because the service may be using it, and
        // sorted so that the expected list has one fixed order.
        SQLite::Database file(dir.file("cloud/cloud.db"), SQLite::OPEN_READONLY);
        SQLite::Statement q(file,
            "SELECT bill_number, IFNULL(counter_code, '') FROM bills WHERE shop_id = ? ORDER BY bill_number");
        q.bind(1, DEMO_SHOP);
        std::vector<std::pair<std::string, std::string>> rows;
        while (q.executeStep())
            rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
        return rows;
    }
};

TEST_F(CountersTest, TwoCountersBillOfflineAndTheOwnerSeesEachBillOnceWithItsCounter)
{
    auto tea = counter("tea", DEMO_CASHIER);
    auto snacks = counter("snacks", DEMO_MANAGER);
    // Set before the first sale, because the code goes into the bill number and into the queued
    // upload when the bill is saved.
    tea->db.set_setting("counter_code", "A");
    snacks->db.set_setting("counter_code", "B");

    const int port = cloud.port();
    cloud.stop();
    const Json first = tea->sell(2, "cash");
    tea->sell(1, "upi");
    tea->sell(3, "cash");
    snacks->sell(1, "cash");
    snacks->sell(4, "upi");
    // Both counters start at 0001 while offline and cannot see each other's numbers; the code in
    // front keeps A-0001 and B-0001 apart.
    EXPECT_EQ(first["bill_number"], "A-0001");
    EXPECT_THAT(tea->queued_text(first["local_id"]), ::testing::EndsWith(R"(, "counter_code": "A"})"));

    cloud.start(port);
    // Each counter uploads its own queue with its own sign-in, one after the other.
    for (Counter *c : { tea.get(), snacks.get() }) {
        EXPECT_EQ(flush_sync_queue(c->db, *c->api, DEMO_SHOP).failed, 0);
        EXPECT_EQ(c->db.pending_upload_count(), 0);
    }

    EXPECT_THAT(stored_bills(),
        ElementsAre(Pair("A-0001", "A"), Pair("A-0002", "A"), Pair("A-0003", "A"), Pair("B-0001", "B"),
            Pair("B-0002", "B")));

    const Json summary = signed_in(DEMO_OWNER)->fetch_summary(DEMO_SHOP, "today");
    EXPECT_EQ(summary["bill_count"], 5);
    // Added as decimals, so the comparison is exact. Counter A sold 2 + 1 + 3 = 6 teas and B sold
    // 1 + 4 = 5, which at 12 each is 72 and 60, together 132.
    Decimal counters_total;
    for (const Json &row : summary["counters"])
        counters_total += Decimal::parse(row["total"].get<std::string>());
    EXPECT_EQ(counters_total.to_fixed(2), summary["today_total"]);
    // Stops the test if the number of counters is wrong, since the lines below index both rows.
    ASSERT_EQ(summary["counters"].size(), 2u);
    EXPECT_EQ(summary["counters"][0]["counter_code"], "A");
    EXPECT_EQ(summary["counters"][0]["bill_count"], 3);
    EXPECT_EQ(summary["counters"][1]["counter_code"], "B");
    EXPECT_EQ(summary["counters"][1]["bill_count"], 2);
}

TEST_F(CountersTest, AOneCounterShopSendsItsBillsAsBefore)
{
    auto only = counter("only", DEMO_CASHIER);
    const Json bill = only->sell(2, "cash");
    EXPECT_EQ(bill["bill_number"], "T-0001");
    const std::string text = only->queued_text(bill["local_id"]);
    // The text must end with created_by: with no code set, the counter_code key is left out
    // altogether, not sent empty.
    EXPECT_THAT(text, ::testing::EndsWith(R"(, "created_by": ")" + std::string(DEMO_CASHIER) + R"("})"));
    EXPECT_EQ(text.find("counter_code"), std::string::npos) << text;

    EXPECT_EQ(flush_sync_queue(only->db, *only->api, DEMO_SHOP).failed, 0);
    EXPECT_THAT(stored_bills(), ElementsAre(Pair("T-0001", "")));
    const Json counters = signed_in(DEMO_OWNER)->fetch_summary(DEMO_SHOP, "today")["counters"];
    ASSERT_EQ(counters.size(), 1u);
    // Bills without a code still form one row in the summary, with null in place of the code.
    EXPECT_TRUE(counters[0]["counter_code"].is_null());
    EXPECT_EQ(counters[0]["bill_count"], 1);
}

// The manager changes the price of a tea at the snacks counter. The tea counter charges the new
// price from its first order after the next sync, and never under an order already open.
TEST_F(CountersTest, APriceChangedAtOneCounterIsChargedAtTheOtherWithinOneSyncBetweenOrders)
{
    // A clock moved by hand lets the menu check fall due without a real wait. The clock, database,
    // session and cart are declared before the sync that works with them, so they outlive it.
    ManualClock clock(QDateTime::currentDateTimeUtc());
    LocalDB tea_db(dir.file("tea/brewnest.db"), &clock);
    Session tea(tea_db);
    tea.login({ cloud.base_url(), DEMO_SHOP, DEMO_CASHIER, DEMO_PASSWORD });
    Cart order;
    BackgroundSync sync(tea_db, tea, order);
    // Connected before the first trigger, so that no report can be missed.
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    auto price_at_tea = [&] { return tea_db.find_item_by_name("SMALL TEA")->price; };
    auto ring_up_a_tea = [&] {
        // The price is read when the tea is rung up and then stays with the cart line, whatever
        // the menu says later.
        const ItemRow item = *tea_db.find_item_by_name("SMALL TEA");
        order.add(item.id, item.name, Decimal::parse(item.price));
    };
    ASSERT_EQ(price_at_tea(), "12");

    auto snacks = counter("snacks", DEMO_MANAGER);
    const ItemRow item = *snacks->db.find_item_by_name("SMALL TEA");
    // The edit must have been saved before the tea counter syncs; otherwise an unchanged price
    // there would prove nothing.
    ASSERT_TRUE(edit_menu_item(
        snacks->db, *snacks->api, DEMO_SHOP, item, { "", item.name, "15", std::nullopt, false })
                    .saved);

    // An order is open at the tea counter when the sync comes: the order keeps its price.
    ring_up_a_tea();
    // Makes a menu check due, so that the open order is the reason the price stays at 12, and not
    // the interval.
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);
    sync.trigger_sync();
    EXPECT_EQ(price_at_tea(), "12");
    // The bill is saved from the cart before it is cleared. Only the clearing ends the order and
    // lets the next sync bring in the new price.
    const Json open_order = tea_db.save_bill(order, "cash", std::nullopt, std::nullopt, DEMO_CASHIER);
    order.clear();
    EXPECT_EQ(open_order["total"], "12.00");

    // The paid bill triggers one sync: up goes the bill, down comes the menu.
    sync.trigger_sync();
    // The sync runs in the background, so this keeps handling events until its report arrives, for
    // at most 30 seconds. A count of exactly 1 also shows that the trigger during the open order
    // reported no run.
    QTRY_COMPARE_WITH_TIMEOUT(reported.count(), 1, 30000);
    EXPECT_EQ(tea_db.pending_upload_count(), 0);
    EXPECT_EQ(price_at_tea(), "15");
    // Rung up anew from the updated menu, so one tea now comes to 15.00.
    ring_up_a_tea();
    const Json next_order = tea_db.save_bill(order, "cash", std::nullopt, std::nullopt, DEMO_CASHIER);
    EXPECT_EQ(next_order["total"], "15.00");
}

} // namespace
} // namespace brewnest::testing
