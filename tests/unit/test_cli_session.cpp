// tillowave-cli login and sync against a recording loopback service, with the real token store
// (the suite runs inside a throw-away keyring session).

#include "billing/cart.h"
#include "db/local_db.h"

#include "cli_run.h"
#include "golden.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScriptedAnswer;
using testing::TempDir;
using testing::TestHttpServer;

using testing::CliRun;

// Runs the built command-line program as a separate process against a loopback HTTP server with
// scripted answers, then checks its output, exit status, the requests the server recorded and the
// settings left in the database file. The fixture gives each test its own folder, database path
// and server, and scripts a login, menu, photo and bill upload that succeed; a test replaces a
// single answer to provoke a failure. A login run and a later sync run share nothing in memory, so
// what sync knows comes from the database and the token store. An answer has to be scripted before
// the run that asks for it.
CliRun run_cli(const std::vector<std::string> &args, const std::string &input = {})
{
    return testing::run_program(QStringLiteral(TILLOWAVE_CLI), args, input);
}

const char *const MENU = R"({"shop_name": "Chai Point",
    "receipt": {"receipt_template": "gst_igst", "gst_rate": 12},
    "categories": [{"id": "c1", "name": "Tea", "items": [
        {"id": "i1", "name": "Masala Chai", "price": "20", "has_image": true}]}]})";

class CliSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service's "Role.MANAGER" is expected back as plain "manager", both in the printed
        // line and in the pos_role setting.
        server.answer("POST", "/api/v1/auth/cashier/login",
            ScriptedAnswer::json(200, R"({"access_token": "tok-cli", "role": "Role.MANAGER"})"));
        server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(200, MENU));
        ScriptedAnswer photo = ScriptedAnswer::json(200, "jpeg bytes");
        photo.content_type = "image/jpeg";
        server.answer("GET", "/api/v1/shops/s1/menu/items/i1/image", photo);
        server.answer("POST", "/api/v1/shops/s1/bills/sync", ScriptedAnswer::json(200, "{}"));
    }

    // The password goes in on standard input, including its line end, while the rest are options.
    // The slash added to the address must be stored as typed, yet the requests still have to reach
    // the plain /api/v1 paths scripted above.
    CliRun login(const std::string &password_line)
    {
        return run_cli(
            { "login", "--db", db, "--shop", "s1", "--user", "asha", "--api", server.base_url() + "/" },
            password_line);
    }

    // Each call leaves one more unsent cash bill of 20. The store lives only inside this method,
    // so the test's own handle is closed before the program opens the same file.
    void queue_bill()
    {
        LocalDB store(db);
        Cart cart;
        cart.add(std::nullopt, "Chai", Decimal(20));
        store.save_bill(cart, "cash");
    }

    TempDir dir;
    // Initialised from dir, so dir must stay declared above it.
    std::string db = dir.file("data/brewnest.db");
    TestHttpServer server;
};

TEST_F(CliSessionTest, LoginStoresTheSessionAndTheMenuThenSyncUsesIt)
{
    const CliRun run = login("  pass word \n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Online \u2014 logged in as manager\n");
    EXPECT_EQ(run.status, 0);
    const auto sent = server.requests_to("/api/v1/auth/cashier/login");
    ASSERT_EQ(sent.size(), 1u);
    // Only the line end is cut from the password; the spaces before, inside and after it are part
    // of it.
    EXPECT_EQ(Json::parse(sent[0].body).at("password"), "  pass word ");
    {
        // The block closes this handle before bills are queued and the next process starts.
        LocalDB store(db);
        EXPECT_EQ(store.get_setting("api_url"), server.base_url() + "/");
        EXPECT_EQ(store.get_setting("shop_id"), "s1");
        EXPECT_EQ(store.get_setting("username"), "asha");
        EXPECT_EQ(store.get_setting("pos_role"), "manager");
        EXPECT_EQ(store.get_setting("shop_name"), "Chai Point");
        EXPECT_EQ(store.get_setting("receipt_template"), "gst_igst");
        EXPECT_EQ(store.get_setting("gst_rate"), "12");
        const auto item = store.get_item("i1");
        ASSERT_TRUE(item.has_value());
        // The photo is fetched during login and saved as a local file, whose path is kept on the
        // item.
        EXPECT_EQ(testing::read_file(item->image_path.value_or("")), "jpeg bytes");
    }

    queue_bill();
    queue_bill();
    // No shop or address is given here: sync has to take them from the settings the login stored.
    const CliRun sync = run_cli({ "sync", "--db", db });
    EXPECT_EQ(sync.out, "Synced 2. All bills up to date\n");
    EXPECT_EQ(sync.status, 0);
    const auto posted = server.requests_to("/api/v1/shops/s1/bills/sync");
    // Bills are posted one per request, so two queued bills make two uploads and "Synced 2".
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].header("authorization"), "Bearer tok-cli");
}

TEST_F(CliSessionTest, RefusedLoginPrintsTheMessageAndForgetsTheToken)
{
    // This login must succeed first, otherwise there would be no stored token for the refused one
    // to remove.
    ASSERT_EQ(login("first\n").status, 0);
    // Scripting the same method and path again replaces the fixture's 200 answer.
    server.answer("POST", "/api/v1/auth/cashier/login", ScriptedAnswer::json(401, R"({"detail": "no"})"));
    const CliRun run = login("wrong\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Wrong shop, username, or password.\n");
    EXPECT_EQ(run.status, 1);

    queue_bill();
    const CliRun sync = run_cli({ "sync", "--db", db });
    // With the old token still stored this bill would have been uploaded, since the upload answer
    // is still 200.
    EXPECT_EQ(sync.out, "1 bill(s) not synced \u2014 login required\n");
    EXPECT_EQ(sync.status, 1);
}

TEST_F(CliSessionTest, LoginSendsTheFormValuesTheWindowWould)
{
    // User, shop and address lose their surrounding spaces before they are sent or stored, but the
    // password keeps its own. No slash is added to the address either.
    const CliRun run = run_cli({ "login", "--db", db, "--shop", " s1 ", "--user", " 9876500001 ", "--api",
                                   " " + server.base_url() + " " },
        " pw \n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto sent = server.requests_to("/api/v1/auth/cashier/login");
    ASSERT_EQ(sent.size(), 1u);
    const Json body = Json::parse(sent[0].body);
    EXPECT_EQ(body.at("username"), "9876500001");
    EXPECT_EQ(body.at("shop_id"), "s1");
    EXPECT_EQ(body.at("password"), " pw ");
    LocalDB store(db);
    EXPECT_EQ(store.get_setting("username"), "9876500001");
    EXPECT_EQ(store.get_setting("shop_id"), "s1");
    EXPECT_EQ(store.get_setting("api_url"), server.base_url());
}

TEST_F(CliSessionTest, BlankUserNameIsRefusedBeforeAnythingIsSent)
{
    // Three spaces trim to an empty name, which counts as wrong usage (status 2) and not as a
    // refused login (status 1).
    const CliRun run = run_cli(
        { "login", "--db", db, "--shop", "s1", "--user", "   ", "--api", server.base_url() }, "pw\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CliSessionTest, FailedMenuDownloadDoesNotFailTheLogin)
{
    server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(500, "{}"));
    const CliRun run = login("pw\n");
    EXPECT_EQ(run.out, "Online \u2014 logged in as manager\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(CliSessionTest, SyncReportsRefusedUploads)
{
    ASSERT_EQ(login("pw\n").status, 0);
    queue_bill();
    // Changed only after the login, which needs its own answers. The body of the 500 answer is
    // repeated word for word in the printed message, and the bill stays queued as "1 pending".
    server.answer("POST", "/api/v1/shops/s1/bills/sync", ScriptedAnswer::json(500, R"({"detail": "down"})"));
    const CliRun sync = run_cli({ "sync", "--db", db });
    EXPECT_EQ(sync.out, "Synced 0, failed 1 \u2014 HTTP 500: {\"detail\": \"down\"}. 1 pending\n");
    EXPECT_EQ(sync.status, 1); // anything left unsent fails the run
}

TEST_F(CliSessionTest, WithoutASessionNothingIsSent)
{
    queue_bill();
    const CliRun sync = run_cli({ "sync", "--db", db });
    EXPECT_EQ(sync.out, "1 bill(s) not synced \u2014 login required\n");
    EXPECT_EQ(sync.status, 1);
    // Empty input means there is no password line at all, which is a usage error. The request
    // check below covers this run and the sync before it.
    const CliRun no_password = login("");
    EXPECT_EQ(no_password.status, 2);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace brewnest
