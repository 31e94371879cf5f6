// tillowave-cloud's store: group commit and the sign-in failure counts kept in it.

#include "cloud_store.h"
#include "login_throttle.h"
#include "postgres_server.h"
#include "sql.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace brewnest::testing {
namespace {

using cloud::CloudStore;

// Checks CloudStore on SQLite or PostgreSQL: writes from many threads, sign-in failure counts, and
// the upgrade of an older schema. The fixture opens a new store for each test, changes go in
// through write, and read shows what was kept. The lock policy is tested without a store, by
// feeding the state returned by after_failure into the next call. The upgrade test opens its own
// storage, because it has to fill the old tables before a CloudStore sees them.
class CloudStoreTest : public ::testing::Test {
protected:
    // The query must give at least one row with a number in its first column. COUNT(*) does so
    // even for an empty table.
    int count(const std::string &sql)
    {
        return store->read([&](cloud::Database &db) {
            cloud::Rows rows = cloud::query(db, sql);
            rows.executeStep();
            return rows.getColumn(0).getInt();
        });
    }

    // SQLite in a temporary folder, or a new PostgreSQL database under TW_TEST_STORAGE=postgresql.
    static std::unique_ptr<cloud::Storage> storage(const TempDir &dir)
    {
        if (testing_on_postgresql())
            return cloud::postgresql_storage(PostgresServer::shared()->new_database());
        return cloud::sqlite_storage(dir.file("data"));
    }

    // The check has to come before storage(), which uses the shared server without testing it.
    // After a skip the test body does not run, so store staying null does no harm.
    void SetUp() override
    {
        if (testing_on_postgresql() && !PostgresServer::shared())
            GTEST_SKIP() << PostgresServer::missing();
        store = std::make_unique<CloudStore>(storage(dir), dir.file("photos"));
    }

    // Declared before store and so destroyed after it: the store is closed while its folder still
    // exists.
    TempDir dir;
    std::unique_ptr<CloudStore> store;
};

TEST_F(CloudStoreTest, ConcurrentWritesCommitTogetherAndARefusedOneIsUndoneAlone)
{
    constexpr int WRITERS = 24;
    std::vector<std::thread> writers;
    // A refused write leaves its -1 in place, which no accepted write can return, since w * 10 is
    // never negative.
    std::vector<int> results(WRITERS, -1);
    std::vector<bool> refused(WRITERS, false);
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([&, w] {
            try {
                results[w] = store->write([&](cloud::Database &db) {
                    cloud::execute(db,
                        "INSERT INTO pending_voids (shop_id, local_id, reason, voided_by, "
                        "voided_by_role, voided_at) VALUES ('S', ?, 'r', 'c', 'cashier', 't')",
                        std::to_string(w));
                    // Thrown after the insert, so there is a row to undo. Writers 0, 3, 6 and so
                    // on up to 21 are refused, 8 of the 24.
                    if (w % 3 == 0)
                        throw std::runtime_error("refused after its insert");
                    return w * 10;
                });
            } catch (const std::runtime_error &) {
                refused[w] = true;
            }
        });
    }
    // The results and the table are complete only when all the writers have ended.
    for (std::thread &writer : writers)
        writer.join();
    for (int w = 0; w < WRITERS; ++w) {
        EXPECT_EQ(refused[w], w % 3 == 0) << w;
        EXPECT_EQ(results[w], w % 3 == 0 ? -1 : w * 10) << w;
    }
    // 24 - 24 / 3 leaves 16 rows. The total alone could hide a wrong row taken out in place of a
    // refused one, so the next check looks for the refused numbers themselves.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_voids"), WRITERS - WRITERS / 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_voids WHERE CAST(local_id AS INTEGER) % 3 = 0"), 0);
}

TEST_F(CloudStoreTest, WhatAWriterWasToldIsSeenByTheNextRead)
{
    // The read follows as soon as write returns, so write may return only once its change is
    // visible to other readers.
    store->write([](cloud::Database &db) {
        cloud::execute(db,
            "INSERT INTO shops (id, name, timezone, owner_group, created_at) "
            "VALUES ('S1', 'n', 'z', 'g', 't')");
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM shops"), 1);
}

TEST(LoginThrottlePolicy, LocksAfterFiveFailuresGrowingAndEndsWithTheWindow)
{
    using cloud::after_failure;
    using cloud::seconds_locked;
    cloud::ThrottleState state;
    long long now = 1'000'000;
    // The first four failures cost no wait; the fifth, in the next loop, brings the first lock.
    for (int i = 1; i <= 4; ++i) {
        state = after_failure(state, now);
        EXPECT_EQ(seconds_locked(state, now), 0) << "failure " << i;
    }
    // The lock doubles from 30 up to 480 seconds, then stops at 900 where doubling would give 960.
    // The last entry shows that it stays there.
    const long long expected_locks[] = { 30, 60, 120, 240, 480, 900, 900 };
    for (const long long lock : expected_locks) {
        state = after_failure(state, now);
        EXPECT_EQ(seconds_locked(state, now), lock);
        // The end of a lock is already free: a lock of 30 seconds set at now is over at now + 30.
        // The next failure is therefore placed exactly there.
        EXPECT_EQ(seconds_locked(state, now + lock), 0);
        now += lock;
    }
    // Once a whole window passes without a failure, counting starts afresh.
    now += cloud::FAILURE_WINDOW_SECONDS;
    // Eleven failures were counted up to here, 4 free and 7 with a lock, so a count of 1 shows a
    // real restart.
    state = after_failure(state, now);
    EXPECT_EQ(state.failures, 1);
    EXPECT_EQ(seconds_locked(state, now), 0);
}

TEST_F(CloudStoreTest, FailureCountsPerKeyAreStoredAndCleared)
{
    // One sign-in attempt stands for several keys. These two attempts share the shop but neither
    // user name nor address, so failures of the first must not delay the second.
    const auto keys = cloud::login_throttle_keys("S1", "ravi", "10.0.0.7");
    const auto other = cloud::login_throttle_keys("S1", "meena", "10.0.0.8");
    const long long now = 5'000'000;
    // Each failure is recorded in a write of its own, so the count has to be carried from one to
    // the next by the store. The lock begins with failure number FREE_FAILURES itself, not with
    // the one after it.
    for (int i = 0; i < cloud::FREE_FAILURES; ++i)
        store->write([&](cloud::Database &db) { cloud::record_login_failure(db, keys, now); });
    // The time is an argument, so the end of a lock can be checked without waiting for it.
    const auto wait = [&](const std::vector<std::string> &k, long long at) {
        return store->read([&](cloud::Database &db) { return cloud::login_wait_seconds(db, k, at); });
    };
    EXPECT_EQ(wait(keys, now), cloud::FIRST_LOCK_SECONDS);
    EXPECT_EQ(wait(other, now), 0);
    // The same address with another account waits too.
    EXPECT_EQ(wait(cloud::login_throttle_keys("S1", "meena", "10.0.0.7"), now), cloud::FIRST_LOCK_SECONDS);
    EXPECT_EQ(wait(keys, now + cloud::FIRST_LOCK_SECONDS), 0);

    // Asked at the same now at which the lock was running, so only the clearing can have ended it.
    // The rows are removed, not set to zero.
    store->write([&](cloud::Database &db) { cloud::clear_login_failures(db, keys); });
    EXPECT_EQ(wait(keys, now), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_failures"), 0);
}

TEST(CloudStoreUpgrade, ReceiptSettingsOfAnOlderStoreGainTheUpiColumnsAndKeepTheirValues)
{
    if (testing_on_postgresql() && !PostgresServer::shared())
        GTEST_SKIP() << PostgresServer::missing();
    TempDir dir;
    // Fetched once and kept, because open_storage is called twice and both calls must reach the
    // same database.
    const std::string url
        = testing_on_postgresql() ? PostgresServer::shared()->new_database() : std::string();
    const auto open_storage = [&] {
        return url.empty() ? cloud::sqlite_storage(dir.file("data")) : cloud::postgresql_storage(url);
    };
    {
        // The schema as the release before the UPI settings left it.
        const auto older = open_storage();
        // The writer and its storage end with this block, so the old connection is closed before
        // CloudStore opens the same data.
        const auto db = older->open_writer();
        constexpr int BEFORE_UPI = 3;
        for (int step = 0; step < BEFORE_UPI; ++step)
            db->exec(older->migrations().at(step));
        // The recorded version must match the steps run above: steps 0, 1 and 2 are done, so it
        // says 3.
        db->exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
        db->exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(BEFORE_UPI) + ")");
        db->exec("INSERT INTO receipt_settings (shop_id, receipt_template, address, gst_rate) "
                 "VALUES ('S1', 'gst_igst', 'MG Road', '12')");
    }
    CloudStore store(open_storage(), dir.file("photos"));
    const std::vector<std::string> settings = store.read([](cloud::Database &db) {
        cloud::Rows rows = cloud::query(db,
            "SELECT receipt_template, address, gst_rate, upi_vpa, upi_qr_every_bill FROM receipt_settings "
            "WHERE shop_id = 'S1'");
        // A lost row gives an empty list, which fails the comparison below instead of reading
        // columns that are not there.
        if (!rows.executeStep())
            return std::vector<std::string> {};
        return std::vector<std::string> { rows.getColumn(0).getString(), rows.getColumn(1).getString(),
            rows.getColumn(2).getString(), rows.getColumn(3).isNull() ? "null" : "set",
            std::to_string(rows.getColumn(4).getInt64()) };
    });
    EXPECT_EQ(settings, (std::vector<std::string> { "gst_igst", "MG Road", "12", "null", "0" }));
}

} // namespace
} // namespace brewnest::testing
