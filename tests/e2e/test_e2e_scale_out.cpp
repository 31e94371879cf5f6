// A chain's set-up: two tillowave-cloud instances on one PostgreSQL database behind nginx, the
// POS talking HTTPS to nginx and verifying it with a private CA.

#include "cloud_process.h"
#include "db/local_db.h"
#include "demo_cloud.h"
#include "postgres_server.h"
#include "services/sync.h"
#include "temp_dir.h"
#include "tls_proxy.h"

#include <gmock/gmock.h>
#include <httplib.h>

#include <thread>

namespace brewnest::testing {
namespace {

using Json = ApiClient::Json;

// The clients are declared last and so destroyed first, then the store, the proxy and the two
// service processes. The folder holding their data and logs is declared first, so it outlives them
// all.
class ScaleOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so on a skip neither instance has been started and their
        // destructors find nothing to stop.
        if (!PostgresServer::shared())
            GTEST_SKIP() << PostgresServer::missing();
        if (const std::string why = TlsProxy::missing(); !why.empty())
            GTEST_SKIP() << why;
        const std::string url = PostgresServer::shared()->new_database();
        // Both settings must be made before start(), which builds the command line from them. The
        // shared URL replaces any database the constructor chose.
        for (CloudProcess *instance : { &first, &second }) {
            instance->use_database(url);
            instance->add_options({ "--trusted-proxy", "127.0.0.1" });
        }
        first.start(); // seeds the demo shop; the second finds it there
        second.start();
        // The instances pick free ports, so the upstream list can be built only once start() has
        // returned for both.
        proxy = std::make_unique<TlsProxy>(std::vector<int> { first.port(), second.port() });
        cashier = client();
        cashier->cashier_login(DEMO_SHOP, DEMO_CASHIER, DEMO_PASSWORD);
        owner = client();
        owner->cashier_login(DEMO_SHOP, DEMO_OWNER, DEMO_PASSWORD);
        download_menu(*cashier, db, DEMO_SHOP, DEMO_SHOP);
    }

    // Each call gives a new client without a token, so a test can sign in separately from the
    // fixture's cashier and owner.
    std::unique_ptr<ApiClient> client() const
    {
        return std::make_unique<ApiClient>(proxy->base_url(), std::nullopt, proxy->ca_file());
    }

    // Saves the bills in the local store only; they reach the cloud when a test calls
    // flush_sync_queue.
    void sell(int count)
    {
        const ItemRow tea = db.list_items().front();
        for (int i = 0; i < count; ++i) {
            Cart cart;
            cart.add(tea.id, tea.name, Decimal::parse(tea.price), 1);
            db.save_bill(cart, "cash", std::nullopt, std::nullopt, DEMO_CASHIER);
        }
    }

    // Asks as the owner through the proxy. Either instance may answer, and the count is the same
    // because both read one database.
    long long today_bills() const { return owner->fetch_summary(DEMO_SHOP)["bill_count"].get<long long>(); }

    TempDir dir;
    CloudProcess first { dir.file("first"), DEMO_PASSWORD };
    CloudProcess second { dir.file("second"), DEMO_PASSWORD };
    std::unique_ptr<TlsProxy> proxy;
    std::string db_path = dir.file("pos/brewnest.db");
    LocalDB db { db_path };
    std::unique_ptr<ApiClient> cashier, owner;
};

TEST_F(ScaleOutTest, ThePosVerifiesThePrivateCaAndNeverGoesWithoutIt)
{
    EXPECT_TRUE(client()->health());
    EXPECT_FALSE(ApiClient(proxy->base_url()).health()) << "the system's CAs do not know the test CA";
    EXPECT_THROW(
        ApiClient(proxy->base_url()).cashier_login(DEMO_SHOP, DEMO_CASHIER, DEMO_PASSWORD), ApiError);
}

TEST_F(ScaleOutTest, GuessesThroughTheProxyLockTheGuessersAddressNotTheProxys)
{
    httplib::SSLClient guesser("127.0.0.1", proxy->port());
    guesser.set_ca_cert_path(proxy->ca_file().c_str());
    guesser.enable_server_certificate_verification(true);
    // Binds the guesser's end of the connection to a second loopback address, so nginx sees a peer
    // other than the POS at 127.0.0.1.
    guesser.set_interface("127.0.0.2");
    const auto guess = [&](const std::string &user) {
        const Json body = { { "shop_id", DEMO_SHOP }, { "username", user }, { "password", "not-the-one" } };
        const auto answer = guesser.Post("/api/v1/auth/cashier/login", body.dump(), "application/json");
        // Without an answer the result is -1, so a failed connection cannot pass for a 401 or 429.
        return answer ? answer->status : -1;
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(guess(DEMO_CASHIER), 401);
    EXPECT_EQ(guess(DEMO_CASHIER), 429);
    EXPECT_EQ(guess(DEMO_MANAGER), 429) << "the guessing address is locked on every instance";
    // The POS at another address signs in through the same proxy.
    EXPECT_NO_THROW(client()->cashier_login(DEMO_SHOP, DEMO_MANAGER, DEMO_PASSWORD));
    first.stop();
    second.stop();
    // Five 401s and two 429s make seven requests. The counts are added because nginx may have sent
    // them to either instance, and both were stopped first so that their logs are complete.
    EXPECT_GE(first.log_count("from 127.0.0.2: ") + second.log_count("from 127.0.0.2: "), 7);
}

TEST_F(ScaleOutTest, BillsSpreadOverBothInstancesAndAConcurrentDuplicateIsStoredOnce)
{
    sell(40);
    const FlushResult flushed = flush_sync_queue(db, *cashier, DEMO_SHOP);
    EXPECT_EQ(flushed.succeeded, 40);
    // Only a share above zero is required of each instance, as the exact split is up to nginx.
    EXPECT_GT(first.log_count("POST /api/v1/shops/DEMO01/bills/sync 201"), 0);
    EXPECT_GT(second.log_count("POST /api/v1/shops/DEMO01/bills/sync 201"), 0);

    // One bill sent to both instances at once, many times over.
    Cart two_teas;
    const ItemRow tea = db.list_items().front();
    two_teas.add(tea.id, tea.name, Decimal::parse(tea.price), 2);
    const Json payload = db.save_bill(two_teas, "upi", std::nullopt, std::nullopt, DEMO_CASHIER);
    std::vector<std::thread> senders;
    // Two ports with four threads each give eight sends of the same payload. The port is captured
    // by value because the loop variable is gone before the threads finish.
    for (const int port : { first.port(), second.port() })
        for (int i = 0; i < 4; ++i)
            senders.emplace_back([&, port] {
                // Goes round the proxy to make sure both instances get the bill. The token was
                // issued through nginx by one of them and has to be valid at the other.
                ApiClient direct("http://127.0.0.1:" + std::to_string(port), cashier->token());
                direct.sync_bill(DEMO_SHOP, payload);
            });
    for (std::thread &sender : senders)
        sender.join();
    // The 40 flushed bills plus one for the eight identical sends.
    EXPECT_EQ(today_bills(), 41);

    // A void sent through one instance before its bill reaches the other is kept and applied.
    const std::string late = "late-bill-1";
    // A new local_id and bill number turn the copy into a separate bill, not another duplicate of
    // the one just sent.
    Json late_bill = payload;
    late_bill["local_id"] = late;
    late_bill["bill_number"] = "T-9999";
    ApiClient via_first("http://127.0.0.1:" + std::to_string(first.port()), cashier->token());
    ApiClient via_second("http://127.0.0.1:" + std::to_string(second.port()), cashier->token());
    via_first.void_bill(DEMO_SHOP, late, { { "local_id", late }, { "reason", "wrong table" } });
    EXPECT_EQ(via_second.sync_bill(DEMO_SHOP, late_bill)["status"], "voided");
    EXPECT_EQ(owner->fetch_summary(DEMO_SHOP)["void_count"], 1);
}

TEST_F(ScaleOutTest, OneInstanceDyingMidFlushLosesNothing)
{
    constexpr int BILLS = 120;
    sell(BILLS);
    FlushResult interrupted;
    std::thread worker([&] {
        // The thread opens its own connection to the same file, leaving the fixture's store to the
        // main thread.
        LocalDB worker_db(db_path);
        interrupted = flush_sync_queue(worker_db, *cashier, DEMO_SHOP);
    });
    // With 10 of 120 bills accepted by the first instance, the kill lands while the flush still
    // has work left.
    ASSERT_TRUE(first.wait_for_log("POST /api/v1/shops/DEMO01/bills/sync 201", 10, std::chrono::seconds(30)));
    first.kill();
    // The join must come before `interrupted` is read, since the worker writes it.
    worker.join();
    // nginx takes the dead instance out; the other carries on with what was left.
    const FlushResult resumed = flush_sync_queue(db, *cashier, DEMO_SHOP);
    EXPECT_EQ(resumed.failed, 0);
    // No bill may be reported twice or dropped: if the first flush got 70 through, the second must
    // report 50.
    EXPECT_EQ(interrupted.succeeded + resumed.succeeded, BILLS);
    // A bill stored just before the kill may have lost its answer and be sent again, and the cloud
    // must still count it once.
    EXPECT_EQ(today_bills(), BILLS);
}

} // namespace
} // namespace brewnest::testing
