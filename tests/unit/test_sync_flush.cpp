// The queue flush against a recording loopback server, on real store files.

#include "billing/cart.h"
#include "db/local_db.h"
#include "db_conn.h"
#include "services/api_client.h"
#include "services/sync.h"

#include "core/clock.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;
using testing::RecordedRequest;
using testing::RefusingPort;
using testing::ScriptedAnswer;
using testing::TempDir;
using testing::TestHttpServer;

// The shop id s1 in it has to match the one the tests pass to flush_sync_queue.
const std::string SYNC_PATH = "/api/v1/shops/s1/bills/sync";

// Each reading a second later, so queue rows sort in the order they were written.
class SteppingClock : public Clock {
public:
    // The start is an offset in seconds: SteppingClock(3600) begins at 11:00:00 instead of
    // 10:00:00.
    explicit SteppingClock(int start = 0)
        : step_(start)
    {
    }
    QDateTime now_utc() const override
    {
        // Returns the current step and then advances: the first readings are 10:00:00 and
        // 10:00:01. The method is const, so the counter is mutable; it is atomic because server
        // handlers use the clock while the flush runs.
        return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(step_++);
    }
    // Reads without advancing, so monotonic time moves only when somebody calls now_utc: after
    // three such calls it stands at 3000 ms.
    std::int64_t monotonic_ms() const override { return step_ * 1000; }

private:
    mutable std::atomic<int> step_;
};

class FlushTest : public ::testing::Test {
protected:
    // Saves a bill of 2 x 20 and returns its local_id, the key used in the queues and in the
    // request bodies. The store queues the bill as part of saving it.
    std::string queue_bill(const std::string &name)
    {
        Cart cart;
        cart.add(std::nullopt, name, Decimal(20), 2);
        return store.save_bill(cart, "cash").at("local_id").get<std::string>();
    }

    std::vector<std::string> queued(const char *table)
    {
        std::vector<std::string> ids;
        // SQL cannot bind a table name, so it is pasted in; callers pass the literals "sync_queue"
        // or "void_queue". Ordering by created_at gives the order of writing because the clock
        // steps at each reading.
        SQLite::Statement query(brewnest::testing::db_conn(store),
            std::string("SELECT bill_local_id FROM ") + table + " ORDER BY created_at");
        while (query.executeStep())
            ids.push_back(query.getColumn(0).getString());
        return ids;
    }

    int synced_flag(const std::string &local_id)
    {
        SQLite::Statement query(
            brewnest::testing::db_conn(store), "SELECT synced FROM bills WHERE local_id = ?");
        query.bind(1, local_id);
        // EXPECT instead of ASSERT, because ASSERT returns without a value and so fits only void
        // functions.
        EXPECT_TRUE(query.executeStep());
        return query.getColumn(0).getInt();
    }

    // The bill queue as another connection sees it, once it holds at most `rows` rows or after ten
    // seconds: from a server handler, while the flush waits for the answer. Accepted bills are
    // marked behind the posts, so the marks of earlier batches may still be under way.
    std::vector<std::string> queued_once_at_most(std::size_t rows)
    {
        // A connection of its own, because the caller runs in a server handler while the flush is
        // using the fixture's store.
        LocalDB reader(store.path(), &clock);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<std::string> ids;
            for (const auto &row : reader.pending_sync())
                ids.push_back(row.bill_local_id);
            // On timeout the longer list is returned as it is, so the caller's comparison fails
            // and the test does not hang.
            if (ids.size() <= rows || std::chrono::steady_clock::now() > give_up)
                return ids;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string local_id_of(const RecordedRequest &request)
    {
        return Json::parse(request.body).at("local_id").get<std::string>();
    }

    // Members are built from top to bottom and destroyed in reverse. The store takes the clock's
    // address and a path inside dir, and the client takes the server's address, so each must come
    // after what it uses.
    SteppingClock clock;
    TempDir dir;
    LocalDB store { dir.file("data/brewnest.db"), &clock };
    TestHttpServer server;
    ApiClient client { server.base_url(), std::string("tok") };
};

TEST_F(FlushTest, EmptyQueuesMakeNoRequest)
{
    const FlushResult result = flush_sync_queue(store, client, "s1");
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.last_error, std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FlushTest, RefusedBillStaysAndTheOthersLeave)
{
    const std::string first = queue_bill("Chai");
    const std::string second = queue_bill("Coffee");
    const std::string third = queue_bill("Samosa");
    // Read before the flush, because the row is gone from the queue once the bill is accepted.
    const std::string stored_payload = store.pending_sync().at(0).payload;
    server.handle("POST", SYNC_PATH, [&](const RecordedRequest &request) {
        if (local_id_of(request) == second)
            return ScriptedAnswer::json(500, R"({"detail": "database is down"})");
        return ScriptedAnswer::json(200, R"({"ok": true})");
    });

    // The refusal in the middle does not stop the run: the third bill is still posted, which gives
    // 2 succeeded and 1 failed.
    const FlushResult result = flush_sync_queue(store, client, "s1");
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_EQ(result.failed, 1);
    // The error is the status followed by the response body as received; the JSON in it is not
    // unpacked.
    EXPECT_EQ(result.last_error, R"(HTTP 500: {"detail": "database is down"})");
    EXPECT_EQ(queued("sync_queue"), std::vector<std::string> { second });
    EXPECT_EQ(synced_flag(first), 1);
    EXPECT_EQ(synced_flag(second), 0);
    EXPECT_EQ(synced_flag(third), 1);

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(local_id_of(sent[0]), first);
    EXPECT_EQ(local_id_of(sent[1]), second);
    EXPECT_EQ(local_id_of(sent[2]), third);
    // The stored text is sent byte for byte, not parsed and written anew.
    EXPECT_EQ(sent[0].body, stored_payload);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer tok");
}

TEST_F(FlushTest, BillGoesBeforeItsVoid)
{
    const std::string bill = queue_bill("Chai");
    store.void_bill(bill, "rang up twice", "asha", true);
    // Kept for the comparison below, since an accepted void leaves its queue.
    const std::string void_payload = store.pending_voids().at(0).payload;
    const std::string void_path = "/api/v1/shops/s1/bills/" + bill + "/void";
    server.answer("POST", SYNC_PATH, ScriptedAnswer::json(200, "{}"));
    server.answer("POST", void_path, ScriptedAnswer::json(200, "{}"));

    const FlushResult result = flush_sync_queue(store, client, "s1");
    // Bills and voids share one count: one of each makes 2.
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_EQ(result.failed, 0);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The order matters to the service: the void's path names the bill by its local_id, so the
    // bill has to arrive first.
    EXPECT_EQ(sent[0].path, SYNC_PATH);
    EXPECT_EQ(sent[1].path, void_path);
    EXPECT_EQ(sent[1].body, void_payload);
    EXPECT_TRUE(queued("sync_queue").empty());
    EXPECT_TRUE(queued("void_queue").empty());
}

TEST_F(FlushTest, WithoutAServiceEveryRowIsTriedOnceAndStays)
{
    const std::string a = queue_bill("Chai");
    const std::string b = queue_bill("Coffee");
    store.void_bill(a, "customer left", "asha", true);
    // Stands in for a service that cannot be reached: there is an address, but connections to it
    // are refused.
    RefusingPort refusing;
    const ApiClient offline(refusing.base_url(), std::string("tok"));

    const FlushResult result = flush_sync_queue(store, offline, "s1");
    EXPECT_EQ(result.succeeded, 0);
    // Two bills and one void make three tries. A failed bill does not keep the later bill or the
    // void from being tried.
    EXPECT_EQ(result.failed, 3);
    // ASSERT, because the next line dereferences the value. The wording of a connection error is
    // not fixed here, only that there is one.
    ASSERT_TRUE(result.last_error.has_value());
    EXPECT_FALSE(result.last_error->empty());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces; a list with one element does not need them.
    EXPECT_EQ(queued("sync_queue"), (std::vector<std::string> { a, b }));
    EXPECT_EQ(queued("void_queue"), std::vector<std::string> { a });
}

// A server that redirects has not taken the bill: the queue stays exactly as it was.
TEST_F(FlushTest, RedirectLeavesTheQueueAsItWas)
{
    std::vector<std::string> bills;
    for (const char *name : { "Chai", "Coffee", "Samosa", "Vada", "Lassi" })
        bills.push_back(queue_bill(name));
    const auto before = store.pending_sync();
    // A 307 asks the client to repeat the same POST elsewhere. The .invalid name is reserved and
    // does not resolve, so following the redirect would end in a connection error and not in the
    // "HTTP 307" text expected below.
    ScriptedAnswer moved = ScriptedAnswer::json(307, "{}");
    moved.headers = { { "Location", "http://elsewhere.invalid/api/v1/shops/s1/bills/sync" } };
    server.answer("POST", SYNC_PATH, moved);

    const FlushResult result = flush_sync_queue(store, client, "s1");
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(result.failed, 5);
    EXPECT_EQ(result.last_error, "HTTP 307: {}");
    const auto after = store.pending_sync();
    // Equal sizes are needed before the loop indexes both lists.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].bill_local_id, before[i].bill_local_id);
        EXPECT_EQ(after[i].payload, before[i].payload);
        // An unchanged created_at shows that the rows were left alone and not written again with
        // the same payload.
        EXPECT_EQ(after[i].created_at, before[i].created_at);
    }
    for (const std::string &bill : bills)
        EXPECT_EQ(synced_flag(bill), 0);
}

TEST_F(FlushTest, RefusedVoidStays)
{
    const std::string bill = queue_bill("Chai");
    store.void_bill(bill, "rang up twice", "asha", true);
    server.answer("POST", SYNC_PATH, ScriptedAnswer::json(200, "{}"));
    server.answer(
        "POST", "/api/v1/shops/s1/bills/" + bill + "/void", ScriptedAnswer::json(409, "already void"));

    const FlushResult result = flush_sync_queue(store, client, "s1");
    // The accepted bill is counted and leaves its queue even though its void is refused in the
    // same flush.
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(result.failed, 1);
    // The body need not be JSON; it is shown as it came.
    EXPECT_EQ(result.last_error, "HTTP 409: already void");
    EXPECT_EQ(queued("void_queue"), std::vector<std::string> { bill });
}

// The service took every bill, but the store refuses to mark them: they stay queued for the next
// flush and count as failed, with the store's message.
TEST_F(FlushTest, BillsThatCannotBeMarkedStayQueuedAndCountAsFailed)
{
    const std::vector<std::string> bills { queue_bill("Chai"), queue_bill("Coffee"), queue_bill("Samosa") };
    // Marking a bill removes its queue row, so aborting each DELETE on sync_queue makes the
    // marking fail while reading the queue and posting still work.
    brewnest::testing::db_conn(store).exec("CREATE TRIGGER refuse_marks BEFORE DELETE ON sync_queue "
                                           "BEGIN SELECT RAISE(ABORT, 'disk refused the marks'); END");
    server.answer("POST", SYNC_PATH, ScriptedAnswer::json(200, "{}"));

    const FlushResult result = flush_sync_queue(store, client, "s1");
    // Success is counted when the mark is stored, not when the service answers: three posts were
    // accepted, yet the count is 0.
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(result.failed, 3);
    ASSERT_TRUE(result.last_error.has_value());
    // Looks for the trigger's text inside the message, so that wording added around it does not
    // matter.
    EXPECT_NE(result.last_error->find("disk refused the marks"), std::string::npos);
    EXPECT_EQ(server.requests().size(), 3u);
    // The synced flags checked below must stay 0 as well: a bill flagged as synced but still
    // queued would be a half-made mark.
    EXPECT_EQ(queued("sync_queue"), bills);
    for (const std::string &bill : bills)
        EXPECT_EQ(synced_flag(bill), 0);
}

TEST_F(FlushTest, UndecodablePayloadEndsTheFlush)
{
    const std::string good = queue_bill("Chai");
    const std::string broken = queue_bill("Coffee");
    const std::string later = queue_bill("Samosa");
    store.void_bill(good, "customer left", "asha", true);
    // Cuts the second bill's payload off in the middle of an object, so it no longer parses as
    // JSON.
    SQLite::Statement damage(brewnest::testing::db_conn(store),
        "UPDATE sync_queue SET payload = '{\"local_id\": ' WHERE bill_local_id = ?");
    damage.bind(1, broken);
    damage.exec();
    server.answer("POST", SYNC_PATH, ScriptedAnswer::json(200, "{}"));

    // Unlike a refusal, which is counted, a damaged payload throws out of the flush. The first
    // bill has been posted by then; the third bill and the void are not reached.
    EXPECT_THROW(flush_sync_queue(store, client, "s1"), std::exception);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(local_id_of(sent[0]), good);
    // The good bill is gone from the queue although the flush threw, so bills already accepted are
    // marked before the exception reaches the caller.
    EXPECT_EQ(queued("sync_queue"), (std::vector<std::string> { broken, later }));
    EXPECT_EQ(queued("void_queue"), std::vector<std::string> { good });
}

TEST_F(FlushTest, CorrectionSavedDuringTheUploadStaysQueued)
{
    const std::string before = queue_bill("Coffee");
    const std::string bill = queue_bill("Chai");
    const std::string after = queue_bill("Samosa");
    // queue_bill returns the local_id, but get_bill_lines wants the store's own row id, so the
    // bill is looked up among the three recent ones first.
    const auto recent = store.list_recent_bills(3);
    const auto mine = std::find_if(
        recent.begin(), recent.end(), [&](const RecentBill &row) { return row.local_id == bill; });
    ASSERT_NE(mine, recent.end());
    const std::string line_id = store.get_bill_lines(mine->id).at(0).id;
    const std::string path = store.path();
    // The counter corrects the bill on its own connection while the old payload is on its way;
    // the bills around it are marked in the same batch.
    server.handle("POST", SYNC_PATH, [&](const RecordedRequest &request) {
        if (local_id_of(request) == bill) {
            // Starts at 11:00:00, far past the few seconds the fixture's clock has counted, so the
            // corrected queue row gets a later created_at than the one being uploaded.
            SteppingClock later(3600);
            LocalDB counter(path, &later);
            counter.update_bill_quantities(bill, { { line_id, 1 } }, true);
        }
        return ScriptedAnswer::json(200, "{}");
    });

    const FlushResult result = flush_sync_queue(store, client, "s1");
    // The corrected bill counts as succeeded too, because its old payload was accepted. The newer
    // one waits for the next flush, so the bill is not flagged as synced.
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.failed, 0);
    const auto rows = store.pending_sync();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bill_local_id, bill);
    // The bill was saved with quantity 2, so a 1 here shows that the waiting row holds the
    // correction.
    EXPECT_EQ(Json::parse(rows[0].payload).at("items").at(0).at("qty"), 1);
    EXPECT_EQ(synced_flag(bill), 0);
    EXPECT_EQ(synced_flag(before), 1);
    EXPECT_EQ(synced_flag(after), 1);
}

// More bills than one batch holds: the service stops accepting them part-way, then a damaged
// payload ends the flush.
TEST_F(FlushTest, FlushFailingPartWayHasMarkedExactlyTheAcceptedBills)
{
    // Posts 1 to 255 are accepted, and 256 to 258 (indexes 255 to 257) get a 503. The bill at
    // index 258 fails to parse before it is posted, so posted ends at 258, the value of DAMAGED.
    constexpr int BILLS = 300; // the flush ends long before its last few bills: batches cut by size only
    constexpr int ACCEPTED = 255;
    constexpr int DAMAGED = 258;
    std::vector<std::string> bills;
    for (int i = 0; i < BILLS; ++i)
        bills.push_back(queue_bill(i % 2 ? "Chai" : "Coffee"));
    SQLite::Statement damage(
        brewnest::testing::db_conn(store), "UPDATE sync_queue SET payload = '[' WHERE bill_local_id = ?");
    damage.bind(1, bills[DAMAGED]);
    damage.exec();
    std::atomic<int> posted { 0 };
    // Starts at -1, which no count can be, so a handler that never reached the last accepted post
    // is noticed.
    std::atomic<long long> queued_at_last_accepted { -1 };
    server.handle("POST", SYNC_PATH, [&](const RecordedRequest &) {
        if (++posted > ACCEPTED)
            return ScriptedAnswer::json(503, "going down");
        // While the flush still runs, the first full batch gets marked, and only that batch.
        if (posted == ACCEPTED)
            queued_at_last_accepted = static_cast<long long>(queued_once_at_most(BILLS - 250).size());
        return ScriptedAnswer::json(200, "{}");
    });

    EXPECT_THROW(flush_sync_queue(store, client, "s1"), std::exception);
    EXPECT_EQ(posted, DAMAGED);
    // 300 - 250 = 50: the full batch is marked, while the five bills after it wait in the next
    // batch.
    EXPECT_EQ(queued_at_last_accepted, BILLS - 250);
    // Indexes 255 to 299 remain, 45 bills. The five accepted after the full batch were marked on
    // the way out, which makes 250 + 5 = 255 synced.
    EXPECT_EQ(queued("sync_queue"), std::vector<std::string>(bills.begin() + ACCEPTED, bills.end()));
    SQLite::Statement synced(
        brewnest::testing::db_conn(store), "SELECT count(*) FROM bills WHERE synced = 1");
    ASSERT_TRUE(synced.executeStep());
    EXPECT_EQ(synced.getColumn(0).getInt(), ACCEPTED);
}

TEST_F(FlushTest, AcceptedBillsAreMarkedOnceTheBatchIsASecondOld)
{
    const std::string first = queue_bill("Chai");
    const std::string second = queue_bill("Coffee");
    const std::string third = queue_bill("Samosa");
    // Filled in by the handler and read only after the flush has returned.
    std::vector<std::string> queued_at_third_post;
    server.handle("POST", SYNC_PATH, [&](const RecordedRequest &request) {
        const std::string local_id = local_id_of(request);
        if (local_id == second)
            clock.now_utc(); // a second passes on the way
        // The flush is waiting for this answer, so the marks seen here cannot come from its final
        // marking. Three bills are far from a full batch, which leaves the age of the batch as the
        // trigger: the extra clock reading moved monotonic time on by 1000 ms.
        if (local_id == third)
            queued_at_third_post = queued_once_at_most(1);
        return ScriptedAnswer::json(200, "{}");
    });

    EXPECT_EQ(flush_sync_queue(store, client, "s1").succeeded, 3);
    EXPECT_EQ(queued_at_third_post, std::vector<std::string> { third });
    EXPECT_TRUE(store.pending_sync().empty());
}

TEST_F(FlushTest, StatusTexts)
{
    // Plain fields rather than a FlushResult per row: GCC misreads a braced optional<string> in a
    // static table as maybe-uninitialized.
    struct Case {
        int succeeded;
        int failed;
        const char *last_error; // nullptr: none
        int left;
        const char *text;
    };
    // The pending count is passed in and not derived from the failures: 4 synced, 0 failed and 1
    // left gives "1 still pending", as when a bill was corrected during its upload.
    const Case cases[] = {
        { 3, 1, "HTTP 500: boom", 1, "Synced 3, failed 1 \u2014 HTTP 500: boom. 1 pending" },
        { 0, 2, nullptr, 2, "Synced 0, failed 2. 2 pending" },
        { 4, 0, nullptr, 1, "Synced 4. 1 still pending" },
        { 4, 0, nullptr, 0, "Synced 4. All bills up to date" },
    };
    for (const Case &row : cases) {
        FlushResult result;
        result.succeeded = row.succeeded;
        result.failed = row.failed;
        // Building a std::string from a null pointer is undefined, so the error stays unset for
        // those rows.
        if (row.last_error)
            result.last_error = std::string(row.last_error);
        EXPECT_EQ(flush_status_text(result, row.left), row.text) << row.text;
    }
}

} // namespace
} // namespace brewnest
