// tillowave-cloud on an open network: slow sockets, password guessing, crashes under load and
// secrets at rest.

#include "core/instant.h"
#include "demo_cloud.h"

#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = ApiClient::Json;

// A loopback TCP connection that sends whatever it is given and nothing more.
class RawConnection {
public:
    // The constructor reports no failure itself. If socket() or connect() fails, connected_ stays
    // false and the first send() returns false, which is where a test notices it.
    explicit RawConnection(int port)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    // The object owns its descriptor. Copying is deleted because two copies would close the same
    // descriptor twice, so the tests hold these objects through unique_ptr.
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool send(const std::string &bytes) const
    {
        // MSG_NOSIGNAL makes a write to a connection the peer has closed return an error; without
        // it SIGPIPE would end the whole test process. A partial write counts as failure too.
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

private:
    int fd_;
    bool connected_ = false;
};

// A login as raw HTTP from a given loopback source address.
httplib::Result login_from(const std::string &source, int port, const std::string &user,
    const std::string &password, const std::string &shop = DEMO_SHOP)
{
    httplib::Client raw("127.0.0.1", port);
    raw.set_interface(source);
    const Json body = { { "shop_id", shop }, { "username", user }, { "password", password } };
    // An empty Result means that no HTTP response came at all. A refusal such as 401 or 429 is
    // still a filled Result.
    return raw.Post("/api/v1/auth/cashier/login", body.dump(), "application/json");
}

class CloudOpenNetworkTest : public DemoCloudTest { };

TEST_F(CloudOpenNetworkTest, SlowSocketsDoNotStarveOthers)
{
    // Two hundred clients that each began a request and then went quiet, one byte at a time.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawConnection>(cloud.port()));
        ASSERT_TRUE(slow.back()->send("P")) << i;
    }
    // Each socket ends up having sent "POOO", never a complete request line, so the service keeps
    // waiting for more. The result of send() is ignored here, so a connection the service has
    // already dropped does not fail the test.
    for (int round = 0; round < 3; ++round)
        for (const auto &connection : slow)
            connection->send("O");

    httplib::Client probe("127.0.0.1", cloud.port());
    probe.set_read_timeout(std::chrono::seconds(2));
    // -1 means nothing measured yet. The fastest of five answers is judged, so one scheduling
    // delay does no harm: 140, 12 and 30 ms give 12, which passes the limit of 100.
    long long best_ms = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        const auto answer = probe.Get("/health");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started)
                            .count();
        ASSERT_TRUE(answer) << "no answer while slow sockets are open";
        EXPECT_EQ(answer->status, 200);
        if (best_ms < 0 || ms < best_ms)
            best_ms = ms;
    }
    EXPECT_LT(best_ms, 100);
    // A whole sign-in still goes through beside them.
    EXPECT_NO_THROW(signed_in(DEMO_CASHIER));
}

TEST_F(CloudOpenNetworkTest, GuessingLocksTheAccountAndTheAddressButNotOthers)
{
    const std::string attacker = "127.0.0.2";
    // The fifth failure is still answered 401; the lock shows from the sixth attempt on.
    for (int i = 1; i <= 5; ++i) {
        const auto answer = login_from(attacker, cloud.port(), DEMO_CASHIER, "guess-" + std::to_string(i));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 401) << "guess " << i;
    }
    // The second case shows that a correct password does not get past the lock. The manager has no
    // failures of their own, so the third can only be refused because of the address.
    const struct {
        const char *what;
        const char *user;
        const char *password;
    } locked[] = {
        { "sixth guess", DEMO_CASHIER, "guess-6" },
        { "the right password on the locked account", DEMO_CASHIER, DEMO_PASSWORD },
        { "another account from the guessing address", DEMO_MANAGER, DEMO_PASSWORD },
    };
    for (const auto &c : locked) {
        const auto answer = login_from(attacker, cloud.port(), c.user, c.password);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, 429) << c.what;
        // The leading "0" turns a missing header into 0, which fails the check below, where
        // std::stoi would throw on an empty string. A real value is unchanged: "030" still reads
        // as 30.
        const int retry_after = std::stoi("0" + answer->get_header_value("Retry-After"));
        EXPECT_GT(retry_after, 0) << c.what;
        EXPECT_LE(retry_after, 30) << c.what;
        EXPECT_THAT(Json::parse(answer->body)["detail"].get<std::string>(), HasSubstr("Try again in"))
            << c.what;
    }

    // Other accounts from other addresses sign in as ever; the POS shows the lock's reason.
    EXPECT_NO_THROW(signed_in(DEMO_OWNER));
    EXPECT_NO_THROW(signed_in(DEMO_MANAGER));
    try {
        client()->cashier_login(DEMO_SHOP, DEMO_CASHIER, DEMO_PASSWORD);
        ADD_FAILURE() << "locked account signed in";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 429);
        EXPECT_THAT(error.what(), HasSubstr("Too many failed sign-in attempts"));
    }

    // Every refusal is logged with the account and address, never with a guessed password.
    cloud.stop();
    // Seven is the five wrong guesses plus the two locked attempts on the cashier's account; the
    // manager's attempt names another user. The four lock messages are the three cases of the
    // table and the refused client sign-in.
    EXPECT_EQ(cloud.log_count("login refused: shop DEMO01 user 9876500002 from 127.0.0.2"), 7);
    EXPECT_EQ(cloud.log_count("too many failed attempts"), 4);
    EXPECT_THAT(cloud.log(), Not(HasSubstr("guess-")));
}

TEST_F(CloudOpenNetworkTest, SuccessClearsTheFailureCount)
{
    // Four failures stay one short of the lock. If the good password did not reset the count, the
    // second round would reach the fifth failure on its first typo and get 429 on the next one.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(login_from("127.0.0.3", cloud.port(), DEMO_CASHIER, "typo-pass")->status, 401);
        EXPECT_EQ(login_from("127.0.0.3", cloud.port(), DEMO_CASHIER, DEMO_PASSWORD)->status, 200)
            << "round " << round;
    }
}

TEST_F(CloudOpenNetworkTest, AnsweredBillsSurviveAKillUnderLoad)
{
    const std::string token = signed_in(DEMO_CASHIER)->token().value();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    std::mutex answered_mutex;
    std::vector<std::string> answered;
    std::atomic<bool> dead { false };
    std::vector<std::thread> writers;
    for (int w = 0; w < 16; ++w) {
        // The writer number is captured by value because the loop changes w while earlier threads
        // are already running. The other captures are shared between all threads.
        writers.emplace_back([&, w] {
            httplib::Client raw("127.0.0.1", cloud.port());
            raw.set_read_timeout(std::chrono::seconds(5));
            for (int n = 0; n < 400 && !dead; ++n) {
                // Ids such as w3-17 are unique across the writers, so no upload replaces another
                // writer's bill.
                const std::string id = "w" + std::to_string(w) + "-" + std::to_string(n);
                const Json bill = { { "local_id", id }, { "bill_number", "T-" + id }, { "total", "12.00" },
                    { "payment_mode", "cash" }, { "created_at", iso_utc(when) },
                    { "items",
                        { { { "item_name", "SMALL TEA" }, { "qty", 1 }, { "unit_price", "12" },
                            { "subtotal", "12.00" } } } } };
                const auto answer = raw.Post("/api/v1/shops/DEMO01/bills/sync",
                    { { "Authorization", "Bearer " + token } }, bill.dump(), "application/json");
                // The kill reaches a writer as a missing response, and it stops there. Its last
                // bill may or may not have been stored, so only ids answered with 201 are
                // recorded.
                if (!answer)
                    return;
                if (answer->status == 201) {
                    std::lock_guard<std::mutex> guard(answered_mutex);
                    answered.push_back(id);
                }
            }
        });
    }
    // Waiting for 300 stored bills places the kill in the middle of the load, while the writers
    // still have most of their 6400 bills to send.
    ASSERT_TRUE(
        cloud.wait_for_log("POST /api/v1/shops/DEMO01/bills/sync 201", 300, std::chrono::seconds(30)));
    const int port = cloud.port();
    cloud.kill();
    // The flag stops writers that are between two requests. All are joined before answered is
    // read, which is why the reads below need no lock.
    dead = true;
    for (std::thread &writer : writers)
        writer.join();
    ASSERT_GT(answered.size(), 100u);
    ASSERT_LT(answered.size(), 16u * 400u) << "the kill came after the last bill";

    cloud.start(port);
    auto owner = signed_in(DEMO_OWNER);
    // The count may be higher than the answered bills, since a bill can be stored just before the
    // kill without its answer getting out.
    EXPECT_GE(owner->fetch_summary(DEMO_SHOP)["bill_count"].get<std::size_t>(), answered.size());
    // Each answered bill is known: uploading it again updates it.
    auto cashier = signed_in(DEMO_CASHIER);
    // Every seventh bill is a sample that keeps the test short: 700 answered bills mean 100
    // uploads.
    for (std::size_t i = 0; i < answered.size(); i += 7) {
        const Json again = cashier->sync_bill(DEMO_SHOP,
            { { "local_id", answered[i] }, { "bill_number", "T-" + answered[i] }, { "total", "12.00" },
                { "payment_mode", "cash" }, { "created_at", iso_utc(when) }, { "items", Json::array() } });
        EXPECT_EQ(again["result"], "updated") << answered[i];
    }
}

TEST_F(CloudOpenNetworkTest, SecretsStayOffTheCommandLineAndPrivateOnDisk)
{
    // The arguments in /proc are separated by NUL bytes. The conversion to std::string keeps them,
    // so the search covers every argument and not just the first.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(cloud.pid()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_THAT(cmdline.readAll().toStdString(), Not(HasSubstr(DEMO_PASSWORD)));

    auto owner = signed_in(DEMO_OWNER);
    const std::string data = dir.file("cloud");
    // Only the permission bits are compared. A missing file gives -1, which matches no expected
    // mode, so absence fails the check as well.
    const auto mode = [](const std::string &path) {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(data), 0700);
    EXPECT_EQ(mode(data + "/photos"), 0700);
    // SQLite keeps the -wal and -shm files while a database in WAL mode is open and normally
    // removes them when the last connection closes, so this check has to come before the service
    // is stopped.
    for (const char *file : { "/cloud.db", "/cloud.db-wal", "/cloud.db-shm" })
        EXPECT_EQ(mode(data + file), 0600) << file;

    // The command-line form still works, but says what it shows.
    cloud.stop();
    TempDir other;
    CloudProcess argv_cloud(other.file("cloud"));
    // Both runs end with code 2, so the exit code alone does not tell them apart; the log text
    // does. "short" has 5 characters and fails the length rule, while "long-enough" has 11 and
    // meets it.
    EXPECT_EQ(argv_cloud.run_command({ "--demo", "--demo-password", "short", "--disable-shop", "X" }), 2);
    EXPECT_THAT(argv_cloud.log(), HasSubstr("at least 8 characters"));
    EXPECT_EQ(
        argv_cloud.run_command({ "--demo", "--demo-password", "long-enough", "--disable-shop", "X" }), 2);
    EXPECT_THAT(argv_cloud.log(), HasSubstr("warning: --demo-password shows the password"));
}

} // namespace
} // namespace brewnest::testing
