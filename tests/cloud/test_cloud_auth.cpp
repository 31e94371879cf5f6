// tillowave-cloud: health, shop lookup, login, sign-up, branches, tokens and the request log.

#include "demo_cloud.h"

#include <gmock/gmock.h>
#include <httplib.h>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = ApiClient::Json;

// Adds nothing to the shared fixture; the subclass only gives these tests a suite name of their
// own.
class CloudAuthTest : public DemoCloudTest { };

TEST_F(CloudAuthTest, HealthAndShopLookupByPhone)
{
    auto api = client();
    EXPECT_TRUE(api->health());
    for (const char *user : { DEMO_OWNER, DEMO_MANAGER, DEMO_CASHIER }) {
        const Json shops = api->shops_by_phone(user);
        // Stops the test here when the list is empty, because reading shops[0] from a const empty
        // array is undefined.
        ASSERT_EQ(shops.size(), 1u) << user;
        EXPECT_EQ(shops[0]["shop_id"], DEMO_SHOP);
        EXPECT_EQ(shops[0]["name"], "Demo Tea Shop");
    }
    EXPECT_EQ(api->shops_by_phone("9000000000"), Json::array());
    // No phone at all: a validation refusal, which the client reads as no shops.
    EXPECT_EQ(api->shops_by_phone(""), Json::array());
}

TEST_F(CloudAuthTest, LoginGivesTokenAndRoleOfEachDemoUser)
{
    const std::pair<const char *, const char *> users[]
        = { { DEMO_OWNER, "owner" }, { DEMO_MANAGER, "manager" }, { DEMO_CASHIER, "cashier" } };
    for (const auto &[user, role] : users) {
        // A new client for each user, so that a token kept from the previous login cannot make the
        // menu request below succeed.
        auto api = client();
        const Json login = api->cashier_login(DEMO_SHOP, user, DEMO_PASSWORD);
        EXPECT_EQ(login["role"], role);
        const std::string token = login["access_token"];
        EXPECT_GE(token.size(), 64u); // 256 random bits in hex
        // The login also leaves the token in the client; the menu request that follows depends on
        // it, since no token is passed there.
        EXPECT_EQ(api->token(), token);
        EXPECT_NO_THROW(api->fetch_menu(DEMO_SHOP)) << user;
    }
}

TEST_F(CloudAuthTest, WrongCredentialsAreRefusedAlike)
{
    // A wrong password, an unknown user, an unknown shop and an empty password must give the same
    // status and text, so the answer does not tell which part was wrong.
    const struct {
        const char *shop, *user, *password;
    } cases[] = {
        { DEMO_SHOP, DEMO_CASHIER, "wrong-password" },
        { DEMO_SHOP, "9000000000", DEMO_PASSWORD },
        { "NOSHOP", DEMO_CASHIER, DEMO_PASSWORD },
        { DEMO_SHOP, DEMO_CASHIER, "" },
    };
    for (const auto &c : cases) {
        auto api = client();
        try {
            api->cashier_login(c.shop, c.user, c.password);
            // Reached only when the login did not throw. Without it an accepted login would leave
            // the test green, since the checks sit in the catch block.
            ADD_FAILURE() << "login accepted for " << c.shop << '/' << c.user;
        } catch (const ApiError &error) {
            EXPECT_EQ(error.status(), 401);
            EXPECT_STREQ(error.what(), "Wrong shop, username, or password.");
        }
    }
}

TEST_F(CloudAuthTest, MalformedLoginBodyGetsValidationList)
{
    // A plain HTTP client sends the body exactly as written and exposes the raw status and JSON,
    // neither of which ApiClient's typed login call would allow.
    httplib::Client raw("127.0.0.1", cloud.port());
    const auto answer = raw.Post(
        "/api/v1/auth/cashier/login", R"({"shop_id": "DEMO01", "password": 7})", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 422);
    const Json detail = Json::parse(answer->body)["detail"];
    // Two faults, two entries: `username` is missing and `password` is the number 7 instead of
    // text. The size is asserted first because both entries are indexed below.
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(detail[0]["loc"], Json::parse(R"(["body", "username"])"));
    EXPECT_EQ(detail[0]["type"], "missing");
    EXPECT_EQ(detail[1]["loc"], Json::parse(R"(["body", "password"])"));

    // Text that cannot be parsed at all gets the same 422 and the same list form, so a caller can
    // read both kinds of refusal alike.
    const auto not_json = raw.Post("/api/v1/auth/cashier/login", "{shop_id", "application/json");
    ASSERT_TRUE(not_json);
    EXPECT_EQ(not_json->status, 422);
    EXPECT_EQ(Json::parse(not_json->body)["detail"][0]["type"], "json_invalid");
}

TEST_F(CloudAuthTest, OversizedBodiesAreRefusedWithDetail)
{
    httplib::Client raw("127.0.0.1", cloud.port());
    // The body is still well-formed JSON, with a shop id of 307,200 characters, so the 413 must
    // come from its size and not from a parse error.
    const std::string big = R"({"shop_id": ")" + std::string(300 * 1024, 'x') + R"("})";
    const auto json_body = raw.Post("/api/v1/auth/cashier/login", big, "application/json");
    ASSERT_TRUE(json_body);
    EXPECT_EQ(json_body->status, 413);
    EXPECT_TRUE(Json::parse(json_body->body)["detail"].is_string());

    // At 4 MiB the body is not even JSON, yet the answer stays a 413 whose detail is one text, not
    // the list that a validation refusal carries.
    const auto beyond_any
        = raw.Post("/api/v1/auth/cashier/login", std::string(4 * 1024 * 1024, 'x'), "application/json");
    ASSERT_TRUE(beyond_any);
    EXPECT_EQ(beyond_any->status, 413);
    EXPECT_TRUE(Json::parse(beyond_any->body)["detail"].is_string());
}

TEST_F(CloudAuthTest, BearerRequestsNeedAValidToken)
{
    // Shared by both cases below: a client that never signed in, and one holding a token the
    // service did not issue.
    const auto expect_401 = [](const ApiClient &api) {
        try {
            api.fetch_summary(DEMO_SHOP);
            ADD_FAILURE() << "summary without a valid token";
        } catch (const ApiError &error) {
            EXPECT_EQ(error.status(), 401);
            EXPECT_THAT(error.what(), HasSubstr("detail"));
        }
    };
    expect_401(*client());
    // Sixty-four hex digits match the minimum token length checked in the login test, so the token
    // is refused for being unknown and not for its shape.
    expect_401(ApiClient(cloud.base_url(), std::string(64, 'a')));
}

TEST_F(CloudAuthTest, DisabledShopRefusesLoginAndLiveTokens)
{
    // Signs in before the shop is disabled, so the token is valid at that moment and the later 403
    // can only come from the shop's state.
    auto cashier = signed_in(DEMO_CASHIER);
    ASSERT_EQ(cloud.run_command({ "--disable-shop", DEMO_SHOP }), 0);
    try {
        client()->cashier_login(DEMO_SHOP, DEMO_CASHIER, DEMO_PASSWORD);
        ADD_FAILURE() << "login to a disabled shop";
    } catch (const ApiError &error) {
        EXPECT_STREQ(error.what(), "Shop disabled");
    }
    try {
        cashier->fetch_menu(DEMO_SHOP);
        ADD_FAILURE() << "menu of a disabled shop";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 403);
    }
    // The cashier's old token works again without a new login, which shows that disabling a shop
    // blocks its tokens but does not delete them.
    ASSERT_EQ(cloud.run_command({ "--enable-shop", DEMO_SHOP }), 0);
    EXPECT_NO_THROW(cashier->fetch_menu(DEMO_SHOP));
    EXPECT_NE(cloud.run_command({ "--disable-shop", "NOSHOP" }), 0);
}

TEST_F(CloudAuthTest, CommandLineRefusalsExitWithTwo)
{
    // In order: demo mode without a password, a password without demo mode, a port above 65535, an
    // option lacking its value, and an unknown option.
    const std::vector<std::string> refused[] = { { "--demo" }, { "--demo-password", "x" },
        { "--port", "70000" }, { "--port" }, { "--colour", "blue" } };
    for (const auto &args : refused)
        EXPECT_EQ(cloud.run_command(args), 2) << args[0];
}

TEST_F(CloudAuthTest, OwnerSignupAndBranches)
{
    auto api = client();
    const Json signup = api->owner_signup("9111111111", "first-shop", "Corner Chai");
    // The service picks the shop id, so the test takes it from the answer and uses it for the
    // later sign-in.
    const std::string home = signup["shop_id"];
    EXPECT_EQ(signup["role"], "owner");
    try {
        api->owner_signup("9111111111", "again-pass", "Second");
        ADD_FAILURE() << "second sign-up with one phone";
    } catch (const ApiError &error) {
        EXPECT_THAT(error.what(), HasSubstr("already registered"));
    }
    try {
        // A phone not used before keeps the "already registered" refusal out of the way, leaving
        // the length of the password as the only fault.
        api->owner_signup("9222222222", "chai-77", "Too Short");
        ADD_FAILURE() << "seven-character password";
    } catch (const ApiError &error) {
        EXPECT_THAT(error.what(), HasSubstr("string_too_short"));
    }

    auto owner = signed_in("9111111111", home, "first-shop");
    const Json branch = owner->create_branch("Corner Chai Station Road");
    const std::string branch_id = branch["shop_id"];
    EXPECT_NE(branch_id, home);
    // The lookup by phone now finds the home shop and the branch, hence 2.
    EXPECT_EQ(api->shops_by_phone("9111111111").size(), 2u);
    // One owner acts in every shop of theirs with one token, and signs in to the branch too.
    EXPECT_EQ(owner->fetch_menu(branch_id)["shop_name"], "Corner Chai Station Road");
    EXPECT_NO_THROW(signed_in("9111111111", branch_id, "first-shop"));
    // But never in another owner's shop.
    try {
        owner->fetch_menu(DEMO_SHOP);
        ADD_FAILURE() << "menu of another owner's shop";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 403);
    }
    // Only owners open branches.
    try {
        signed_in(DEMO_MANAGER)->create_branch("Not Mine");
        ADD_FAILURE() << "branch opened by a manager";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 403);
    }
}

TEST_F(CloudAuthTest, LogHasOneLinePerRequestWithoutSecrets)
{
    auto api = client();
    // The token is kept so that the test can check below that the log does not contain it.
    const std::string token = api->cashier_login(DEMO_SHOP, DEMO_CASHIER, DEMO_PASSWORD)["access_token"];
    api->fetch_menu(DEMO_SHOP);
    // Both requests are finished and the server is stopped before the log is read and its lines
    // are counted.
    cloud.stop();
    const std::string log = cloud.log();
    EXPECT_THAT(log, HasSubstr("POST /api/v1/auth/cashier/login 200 "));
    EXPECT_THAT(log, HasSubstr("GET /api/v1/shops/DEMO01/menu 200 "));
    EXPECT_THAT(log, Not(HasSubstr(DEMO_PASSWORD)));
    EXPECT_THAT(log, Not(HasSubstr(token)));
    EXPECT_EQ(cloud.log_count("/api/v1/auth/cashier/login"), 1);
}

} // namespace
} // namespace brewnest::testing
