// Counter closes waiting for the service: one per business date and cashier, posted by the
// queue flush after the bills and voids until the service takes them.

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/sync.h"

#include "manual_clock.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScriptedAnswer;
using testing::TestHttpServer;

// Exercises the queue of counter closes in-process, first in the store alone and then through
// flush_sync_queue against a loopback server. Closes are queued in the database, listed by
// pending_closes and leave the queue once marked as synced, which the flush does after the service
// accepts them. Bills share the same flush and the same pending count. The store runs on a manual
// clock, so the order of queued entries does not depend on how fast the test runs.
const std::string CLOSE_PATH = "/api/v1/shops/s1/counter-close/sync";
const std::string BILLS_PATH = "/api/v1/shops/s1/bills/sync";

// Only date, cashier and counted cash vary; date and cashier together decide which queued close a
// new one replaces.
Json close_body(const std::string &date, const std::string &cashier, const std::string &counted)
{
    return Json { { "biz_date", date }, { "cashier", cashier }, { "counted_cash", counted },
        { "petty_cash", "0.00" }, { "eod_petty_cash", "0.00" }, { "notes", "" },
        { "expenses", Json::array() } };
}

class CloseQueueTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::ManualClock clock { "2024-05-01T10:00:00Z" };
    // Uses both members above it, the folder for its path and the clock by pointer, so it must
    // stay declared last.
    LocalDB store { dir.file("data/brewnest.db"), &clock };
};

TEST_F(CloseQueueTest, ANewerCloseOfTheSamePairReplacesTheQueuedOne)
{
    const std::string first = store.queue_counter_close(close_body("2024-05-01", "ravi", "100.00"));
    // Each close gets its own time. The list runs from oldest to newest, so ravi's second close
    // lands behind meena's although his first was queued before hers.
    clock.advance_ms(1000);
    store.queue_counter_close(close_body("2024-05-01", "meena", "50.00"));
    clock.advance_ms(1000);
    // The spaces around the name are trimmed before the pair is compared; otherwise this would be
    // a third entry and not a replacement.
    const std::string second = store.queue_counter_close(close_body("2024-05-01", " ravi ", "165.00"));

    const auto queued = store.pending_closes();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].cashier, "meena");
    EXPECT_EQ(queued[1].cashier, "ravi");
    EXPECT_EQ(queued[1].id, second);
    EXPECT_EQ(Json::parse(queued[1].payload).at("counted_cash"), "165.00");

    // Marking the replaced entry leaves the newer close of the pair queued.
    store.mark_close_synced(first);
    EXPECT_EQ(store.pending_closes().size(), 2u);
    store.mark_close_synced(second);
    EXPECT_EQ(store.pending_closes().size(), 1u);
    // Closes count as pending uploads too: no bill was saved here, so the one left is meena's.
    EXPECT_EQ(store.pending_upload_count(), 1);
}

TEST_F(CloseQueueTest, TheFlushPostsClosesAfterBillsAndKeepsRefusedOnes)
{
    TestHttpServer server;
    server.answer("POST", BILLS_PATH, ScriptedAnswer::json(200, R"({"ok": true})"));
    server.answer("POST", CLOSE_PATH, ScriptedAnswer::json(503, R"({"detail": "maintenance"})"));
    Cart cart;
    cart.add(std::nullopt, "Masala Tea", Decimal(20));
    // Queued before the bill on purpose for the check below: the flush goes by kind, not by time,
    // and must still post the bill first.
    store.queue_counter_close(close_body("2024-05-01", "ravi", "165.00"));
    store.save_bill(cart, "cash");
    EXPECT_EQ(store.pending_upload_count(), 2);

    const ApiClient client(server.base_url(), std::string("token-1"));
    const FlushResult refused = flush_sync_queue(store, client, "s1");
    // The bill is accepted and the close refused within one flush, so each is counted separately.
    EXPECT_EQ(refused.succeeded, 1);
    EXPECT_EQ(refused.failed, 1);
    ASSERT_TRUE(refused.last_error.has_value());
    EXPECT_NE(refused.last_error->find("503"), std::string::npos) << *refused.last_error;
    const auto requests = server.requests();
    // Exactly two requests also means that a refused close is not tried again within the same
    // flush.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, BILLS_PATH);
    EXPECT_EQ(requests[1].path, CLOSE_PATH);
    EXPECT_EQ(store.pending_closes().size(), 1u);

    server.answer("POST", CLOSE_PATH, ScriptedAnswer::json(200, R"({"ok": true})"));
    const FlushResult accepted = flush_sync_queue(store, client, "s1");
    // Only the kept close is sent this time; a count of two would mean the accepted bill was
    // posted again.
    EXPECT_EQ(accepted.succeeded, 1);
    EXPECT_EQ(accepted.failed, 0);
    EXPECT_TRUE(store.pending_closes().empty());
    const auto posted = server.requests_to(CLOSE_PATH);
    // The server's record spans both flushes, so the refused attempt is at index 0 and the
    // accepted one at index 1.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(Json::parse(posted[1].body), close_body("2024-05-01", "ravi", "165.00"));
}

} // namespace
} // namespace brewnest
