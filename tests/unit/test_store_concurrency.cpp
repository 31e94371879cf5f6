// The checkout, the sync worker and the correction dialog on their own connections to one
// file: nothing may be lost, no correction may be marked as sent unseen, no lock may fail.

#include "db/local_db.h"
#include "db_conn.h"

#include "core/json_text.h"
#include "store_fixture.h"
#include "temp_dir.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace brewnest;
using brewnest::testing::cart_of;
using brewnest::testing::TempDir;

namespace {

// Also fixes the expected totals below: the last bill number T-0200 and 2 * 200 = 400 bill lines.
constexpr int BILLS = 200;

// What the threads share: bills saved so far, the latest payload text of each, and what
// the "service" received last for each.
struct Ledger {
    // Guards the members below while the threads run. expect_consistent reads them without it,
    // which works only because it is called after the joins.
    std::mutex mutex;
    std::vector<std::string> saved;
    std::map<std::string, std::string> latest;
    std::map<std::string, std::string> received;
    std::vector<std::string> errors;

    // Called from the catch blocks of the thread functions: an exception leaving a std::thread
    // would end the whole test program, so its text is kept for the main thread to report.
    void fail(const std::string &who, const std::exception &error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(who + ": " + error.what());
    }
};

void sell_bills(const std::string &path, Ledger &ledger)
{
    try {
        LocalDB db(path);
        for (int i = 0; i < BILLS; ++i) {
            // Two lines per bill. The first line's quantity cycles 1, 2, 3 with i, so neighbouring
            // payloads differ: i = 4 gives 1 + 4 % 3 = 2.
            const auto payload = db.save_bill(
                cart_of({ { "i-tea", "SMALL TEA", "12", 1 + i % 3 }, { std::nullopt, "चाय", "7.50", 2 } }),
                "cash", std::nullopt, Decimal::parse("1.05"), "ravi");
            {
                // Text and id are published under one lock. The corrector picks only from saved,
                // so it cannot correct a bill before this text is in, and the seller cannot
                // overwrite a correction's newer text.
                std::lock_guard<std::mutex> lock(ledger.mutex);
                ledger.latest[payload["local_id"]] = to_json_text(payload);
                ledger.saved.push_back(payload["local_id"]);
            }
            // A counter rings bills up one after another, not in a tight loop; the pause
            // lets the other connections in between sales.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (const std::exception &error) {
        ledger.fail("seller", error);
    }
}

void correct_bills(const std::string &path, Ledger &ledger, const std::atomic<bool> &selling)
{
    try {
        LocalDB db(path);
        // The fixed seed repeats the sequence of draws, but the bills picked still depend on how
        // many are saved at that moment.
        std::mt19937 random(7);
        while (selling) {
            std::string local_id;
            {
                std::lock_guard<std::mutex> lock(ledger.mutex);
                // An empty list would make the % below divide by zero. The continue also leaves
                // the inner scope, which releases the mutex for the seller.
                if (ledger.saved.empty()) {
                    continue;
                }
                local_id = ledger.saved[random() % ledger.saved.size()];
            }
            SQLite::Statement line(brewnest::testing::db_conn(db),
                "SELECT bill_items.id FROM bill_items JOIN bills ON bills.id = bill_items.bill_id "
                "WHERE bills.local_id = ? ORDER BY bill_items.rowid LIMIT 1");
            line.bind(1, local_id);
            line.executeStep();
            const std::string line_id = line.getColumn(0).getString();
            // Ends the SELECT before the update; left open, it would keep its read going on the
            // connection that is about to write.
            line.reset();
            // The new quantity is 1 to 9, never 0, so a correction keeps the line and the count of
            // two lines per bill holds.
            const auto result = db.update_bill_quantities(local_id,
                { { line_id, static_cast<long long>(1 + random() % 9) } }, true, Decimal::parse("0.57"));
            // Taken only after the update, so the seller and the worker are not held up by the
            // mutex while this thread waits for the database. No other thread changes this entry
            // once the bill is published, so the order of texts stays right.
            std::lock_guard<std::mutex> lock(ledger.mutex);
            ledger.latest[local_id] = to_json_text(result.payload);
        }
    } catch (const std::exception &error) {
        ledger.fail("corrector", error);
    }
}

// The sync worker's loop: read the queue, "upload" each payload, mark the sent ones in
// batches while the other connections keep writing.
void flush_queue(LocalDB &db, Ledger &ledger)
{
    SentUploads sent;
    for (const QueueRow &row : db.pending_sync()) {
        {
            std::lock_guard<std::mutex> lock(ledger.mutex);
            // Overwrites what an earlier pass sent. With one worker, the entry is the last payload
            // "uploaded" for the bill.
            ledger.received[row.bill_local_id] = row.payload;
        }
        // created_at goes back with the id, so the mark names the queue row that was read and not
        // just the bill, which may have been corrected since.
        sent.bills.push_back({ row.bill_local_id, row.created_at });
        if (sent.size() == 10) {
            db.mark_uploads_synced(sent);
            sent = {};
        }
    }
    // Marks the rest: 23 rows go as 10, 10 and 3. With 20 rows, or none, this call gets an empty
    // batch.
    db.mark_uploads_synced(sent);
}

void sync_bills(const std::string &path, Ledger &ledger, const std::atomic<bool> &running)
{
    try {
        LocalDB db(path);
        // Checked between passes only, so a pass that has begun is finished. Rows queued after its
        // read are left for the flush at the end of the test.
        while (running) {
            flush_queue(db, ledger);
        }
    } catch (const std::exception &error) {
        ledger.fail("sync worker", error);
    }
}

// Each bill is either sent in its latest form and off the queue, or waiting with it.
void expect_consistent(LocalDB &db, Ledger &ledger)
{
    std::map<std::string, std::string> queued;
    for (const QueueRow &row : db.pending_sync()) {
        queued[row.bill_local_id] = row.payload;
    }
    SQLite::Statement bills(brewnest::testing::db_conn(db), "SELECT local_id, synced FROM bills");
    int count = 0;
    while (bills.executeStep()) {
        ++count;
        const std::string local_id = bills.getColumn(0).getString();
        const auto waiting = queued.find(local_id);
        if (bills.getColumn(1).getInt() == 1) {
            EXPECT_EQ(waiting, queued.end()) << local_id;
            // operator[] gives an empty text for a bill that was never received, so a bill marked
            // without an upload shows up as a mismatch.
            EXPECT_EQ(ledger.received[local_id], ledger.latest[local_id]) << local_id;
        } else {
            // ASSERT leaves the function here, so the end iterator is not dereferenced below.
            ASSERT_NE(waiting, queued.end()) << local_id;
            EXPECT_EQ(waiting->second, ledger.latest[local_id]) << local_id;
        }
    }
    EXPECT_EQ(count, BILLS);
}

} // namespace

TEST(StoreConcurrency, SalesCorrectionsAndUploadsOnThreeConnectionsLoseNothing)
{
    TempDir dir;
    const std::string path = dir.file("brewnest.db");
    LocalDB db(path);
    Ledger ledger;
    std::atomic<bool> selling { true };
    std::atomic<bool> syncing { true };

    // std::thread copies its arguments, and neither Ledger nor the atomics can be copied, hence
    // the reference wrappers.
    std::thread worker(sync_bills, path, std::ref(ledger), std::cref(syncing));
    std::thread corrector(correct_bills, path, std::ref(ledger), std::cref(selling));
    std::thread seller(sell_bills, path, std::ref(ledger));
    // Stops in order of dependence: sales end first, then corrections, and the worker last, so
    // that uploads overlap with both kinds of write.
    seller.join();
    selling = false;
    corrector.join();
    syncing = false;
    worker.join();

    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(ledger.errors.empty()) << ledger.errors.front();
    expect_consistent(db, ledger);

    SQLite::Statement numbers(brewnest::testing::db_conn(db),
        "SELECT COUNT(DISTINCT bill_number), MIN(bill_number), MAX(bill_number) FROM bills");
    numbers.executeStep();
    EXPECT_EQ(numbers.getColumn(0).getInt(), BILLS);
    // The numbers are padded with zeros, so MIN and MAX on text follow the numeric order. 200
    // distinct numbers from T-0001 to T-0200 leave no gap and no repeat.
    EXPECT_EQ(numbers.getColumn(1).getString(), "T-0001");
    EXPECT_EQ(numbers.getColumn(2).getString(), "T-0200");
    EXPECT_EQ(
        brewnest::testing::db_conn(db).execAndGet("SELECT COUNT(*) FROM bill_items").getInt(), 2 * BILLS);

    // With the other threads gone, one pass must empty the queue, and the second check then takes
    // the synced branch for each bill.
    flush_queue(db, ledger);
    EXPECT_TRUE(db.pending_sync().empty());
    expect_consistent(db, ledger);
}

TEST(StoreConcurrency, AWriterWaitsOutTheOtherConnectionsLockForUpToFiveSeconds)
{
    TempDir dir;
    const std::string path = dir.file("brewnest.db");
    LocalDB db(path);
    // One hold well inside the five seconds and one beyond them; the distance to the limit absorbs
    // scheduling delays.
    for (const int held_ms : { 300, 5600 }) {
        std::atomic<bool> locked { false };
        std::thread holder([&] {
            LocalDB other(path);
            auto tx = other.write_transaction();
            // Set only once the write transaction is open, so the main thread's write is sure to
            // meet the lock.
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
            tx.commit();
        });
        while (!locked) {
            std::this_thread::yield();
        }
        if (held_ms < 5000) {
            EXPECT_NO_THROW(db.set_setting("shop_name", "Chai Point"));
        } else {
            try {
                db.set_setting("shop_name", "Chai Point");
                // Reached only if the write got through, which means that it waited longer than
                // the limit.
                ADD_FAILURE() << "waited " << held_ms << " ms";
            } catch (const SQLite::Exception &error) {
                EXPECT_EQ(error.getErrorCode(), SQLITE_BUSY);
            }
        }
        // The thread uses locked and held_ms of this round by reference, so it must end before
        // they go out of scope. In the long round this also waits out the rest of the 5600 ms.
        holder.join();
    }
}
