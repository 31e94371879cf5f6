// The cloud client against a recording loopback server: what each request sends, and how each
// answer becomes a value or a message for the user.

#include "services/api_client.h"

#include "golden.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace brewnest {
namespace {

using Json = ApiClient::Json;
using testing::RecordedRequest;
using testing::RefusingPort;
using testing::ScriptedAnswer;
using testing::TempDir;
using testing::TestHttpServer;

// Turns a call into its error text so that a table row can compare it. Only ApiError is caught;
// any other exception escapes and fails the test. The marker for success cannot be mistaken for a
// real message.
std::string message_of(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ApiError &error) {
        return error.what();
    }
    return "<no error>";
}

// Each test gets its own server and a client that already holds the token tok-1, so both a token
// sent and a token kept can be recognised.
class ApiClientTest : public ::testing::Test {
protected:
    // Fails the test unless exactly one request has arrived since the last clear. The check is not
    // fatal, so an empty record is returned when there is none, and the caller's own checks still
    // run.
    RecordedRequest only_request() const
    {
        const auto all = server.requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? RecordedRequest {} : all.front();
    }

    // The server must stay declared above the client, whose initialiser asks it for its address.
    TestHttpServer server;
    ApiClient client { server.base_url(), std::string("tok-1") };
};

struct RequestCase {
    const char *name;
    std::function<void(ApiClient &)> call;
    const char *method;
    const char *target; // path and query as sent
    const char *body; // exact JSON text, nullptr when none is sent
    // Whether the request must carry the client's token; where it is false, the header must be
    // absent.
    bool bearer;
};

TEST_F(ApiClientTest, EveryRequestSendsItsMethodPathBodyAndAuth)
{
    // Bodies are compared as text, so the order of the keys counts as well as their values.
    const Json payload = { { "local_id", "b-1" }, { "total", "44.00" } };
    const RequestCase cases[] = {
        { "shops_by_phone", [](ApiClient &c) { c.shops_by_phone("+91 98450"); }, "GET",
            "/api/v1/auth/shops-by-phone?phone=%2B91%2098450", nullptr, false },
        { "fetch_summary", [](ApiClient &c) { c.fetch_summary("s1", "week"); }, "GET",
            "/api/v1/owner/shops/s1/summary?period=week", nullptr, true },
        { "fetch_summary default", [](ApiClient &c) { c.fetch_summary("s1"); }, "GET",
            "/api/v1/owner/shops/s1/summary?period=today", nullptr, true },
        { "create_branch", [](ApiClient &c) { c.create_branch("Kadak Corner"); }, "POST",
            "/api/v1/owner/shops", R"({"shop_name": "Kadak Corner"})", true },
        { "owner_signup", [](ApiClient &c) { c.owner_signup("9845012345", "pw", "Chai Point"); }, "POST",
            "/api/v1/auth/owner/signup",
            R"({"email": "9845012345", "password": "pw", "shop_name": "Chai Point", "name": "Chai Point", "timezone": "Asia/Kolkata"})",
            false },
        { "list_cashiers", [](ApiClient &c) { c.list_cashiers("s1"); }, "GET",
            "/api/v1/owner/shops/s1/cashiers", nullptr, true },
        { "create_cashier", [](ApiClient &c) { c.create_cashier("s1", "ravi", "pw", ""); }, "POST",
            "/api/v1/owner/shops/s1/cashiers", R"({"username": "ravi", "password": "pw", "role": "cashier"})",
            true },
        { "create_cashier manager", [](ApiClient &c) { c.create_cashier("s1", "asha", "pw", "manager"); },
            "POST", "/api/v1/owner/shops/s1/cashiers",
            R"({"username": "asha", "password": "pw", "role": "manager"})", true },
        { "update_cashier password only",
            [](ApiClient &c) { c.update_cashier("s1", "u7", std::nullopt, "new"); }, "PATCH",
            "/api/v1/owner/shops/s1/cashiers/u7", R"({"password": "new"})", true },
        { "update_cashier role and password",
            [](ApiClient &c) { c.update_cashier("s1", "u7", "owner", "new"); }, "PATCH",
            "/api/v1/owner/shops/s1/cashiers/u7", R"({"role": "owner", "password": "new"})", true },
        { "update_cashier nothing", [](ApiClient &c) { c.update_cashier("s1", "u7"); }, "PATCH",
            "/api/v1/owner/shops/s1/cashiers/u7", "{}", true },
        { "delete_cashier", [](ApiClient &c) { c.delete_cashier("s1", "u7"); }, "DELETE",
            "/api/v1/owner/shops/s1/cashiers/u7", nullptr, true },
        { "fetch_menu", [](ApiClient &c) { c.fetch_menu("s1"); }, "GET", "/api/v1/shops/s1/menu", nullptr,
            true },
        { "create_menu_item",
            [&](ApiClient &c) {
                // A braced list of pairs that each begin with a string becomes a JSON object, not
                // an array.
                c.create_menu_item("s1", { { "id", "i1" }, { "name", "Chai" } });
            },
            "POST", "/api/v1/shops/s1/menu/items", R"({"id": "i1", "name": "Chai"})", true },
        { "update_menu_item",
            [&](ApiClient &c) {
                c.update_menu_item("s1", "i1", { { "price", "12.50" } });
            },
            "PATCH", "/api/v1/shops/s1/menu/items/i1", R"({"price": "12.50"})", true },
        { "delete_menu_item", [](ApiClient &c) { c.delete_menu_item("s1", "i1"); }, "DELETE",
            "/api/v1/shops/s1/menu/items/i1", nullptr, true },
        { "delete_item_image", [](ApiClient &c) { c.delete_item_image("s1", "i1"); }, "DELETE",
            "/api/v1/shops/s1/menu/items/i1/image", nullptr, true },
        { "get_receipt_settings", [](ApiClient &c) { c.get_receipt_settings("s1"); }, "GET",
            "/api/v1/owner/shops/s1/receipt-settings", nullptr, true },
        { "update_receipt_settings none", [](ApiClient &c) { c.update_receipt_settings("s1", std::nullopt); },
            "PUT", "/api/v1/owner/shops/s1/receipt-settings", "{}", true },
        { "update_receipt_settings",
            [](ApiClient &c) {
                // The settings are optional: the row above passes none and still sends an empty
                // object.
                c.update_receipt_settings("s1", Json { { "gstin", "29AB" } });
            },
            "PUT", "/api/v1/owner/shops/s1/receipt-settings", R"({"gstin": "29AB"})", true },
        { "sync_counter_close", [&](ApiClient &c) { c.sync_counter_close("s1", payload); }, "POST",
            "/api/v1/shops/s1/counter-close/sync", R"({"local_id": "b-1", "total": "44.00"})", true },
        { "sync_bill", [&](ApiClient &c) { c.sync_bill("s1", payload); }, "POST",
            "/api/v1/shops/s1/bills/sync", R"({"local_id": "b-1", "total": "44.00"})", true },
        { "void_bill",
            [&](ApiClient &c) {
                c.void_bill("s1", "b-1", { { "reason", "wrong item" } });
            },
            "POST", "/api/v1/shops/s1/bills/b-1/void", R"({"reason": "wrong item"})", true },
        { "path segments are escaped", [](ApiClient &c) { c.fetch_menu("a/b c"); }, "GET",
            "/api/v1/shops/a%2Fb%20c/menu", nullptr, true },
        { "non-ASCII body", [](ApiClient &c) { c.create_branch("चाय"); }, "POST", "/api/v1/owner/shops",
            R"({"shop_name": "\u091a\u093e\u092f"})", true },
    };
    for (const RequestCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Requests from the row before would make only_request() fail.
        server.clear_requests();
        std::string path = row.target;
        // Answers are registered by path alone, so the query is cut off. A target without a
        // question mark stays whole, because substr() takes npos as the full length.
        path = path.substr(0, path.find('?'));
        server.answer(row.method, path, ScriptedAnswer::json(200, "{}"));
        // The escaped row gets an answer under its decoded path as well, so it is served whichever
        // form the server matches.
        if (std::string(row.name) == "path segments are escaped")
            server.answer(row.method, "/api/v1/shops/a/b c/menu", ScriptedAnswer::json(200, "{}"));
        ASSERT_NO_THROW(row.call(client));
        const RecordedRequest sent = only_request();
        EXPECT_EQ(sent.method, row.method);
        // The target is compared as sent, so a change in escaping or in the query shows here.
        EXPECT_EQ(sent.target, row.target);
        if (row.body) {
            EXPECT_EQ(sent.body, row.body);
            EXPECT_EQ(sent.header("content-type"), "application/json");
        } else {
            // A request without a body must really send none, not an empty object.
            EXPECT_EQ(sent.body, "");
        }
        if (row.bearer)
            EXPECT_EQ(sent.header("authorization"), "Bearer tok-1");
        else
            EXPECT_FALSE(sent.has_header("authorization"));
    }
}

TEST_F(ApiClientTest, NoAuthorizationWithoutATokenNorOnLoginWithOne)
{
    server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(200, "{}"));
    // Both ways of having no token must leave the header out, rather than send a Bearer with
    // nothing after it.
    for (const std::optional<std::string> &token :
        { std::optional<std::string>(), std::optional<std::string>("") }) {
        server.clear_requests();
        ApiClient anonymous(server.base_url(), token);
        anonymous.fetch_menu("s1");
        EXPECT_FALSE(only_request().has_header("authorization"));
    }

    server.clear_requests();
    server.answer("POST", "/api/v1/auth/cashier/login",
        ScriptedAnswer::json(200, R"({"access_token": "tok-2", "role": "owner"})"));
    // This client holds tok-1, yet the login must not send it; afterwards the token from the
    // answer takes its place.
    const Json data = client.cashier_login("s1", "ravi", "pass word");
    const RecordedRequest sent = only_request();
    EXPECT_FALSE(sent.has_header("authorization"));
    EXPECT_EQ(sent.body, R"({"shop_id": "s1", "username": "ravi", "password": "pass word"})");
    EXPECT_EQ(data.at("role"), "owner");
    EXPECT_EQ(client.token(), "tok-2");
}

TEST_F(ApiClientTest, BaseUrlLosesItsTrailingSlashes)
{
    server.answer("GET", "/health", ScriptedAnswer::json(200, "{}"));
    // Every slash at the end goes, not just one; otherwise the path would start with more than one
    // slash.
    ApiClient slashed(server.base_url() + "//");
    EXPECT_EQ(slashed.base_url(), server.base_url());
    EXPECT_TRUE(slashed.health());
    EXPECT_EQ(only_request().target, "/health");
}

TEST_F(ApiClientTest, HealthIsTrueOnlyFor200)
{
    // 204 is a success elsewhere in the client, but here it counts as unhealthy.
    for (const int status : { 200, 204, 301, 404, 500 }) {
        server.answer("GET", "/health", ScriptedAnswer::json(status, ""));
        EXPECT_EQ(client.health(), status == 200) << status;
    }
    // A refused connection gives false and does not throw, so a caller needs no handler.
    RefusingPort refusing;
    EXPECT_FALSE(ApiClient(refusing.base_url()).health());
}

TEST_F(ApiClientTest, HealthGivesUpOnASilentService)
{
    // A hung service must not hold the start-up: health gives up after its own short limit.
    ScriptedAnswer hung = ScriptedAnswer::json(200, "{}");
    // The answer would be a good 200 after 20 s, so false can only mean that the client stopped
    // waiting.
    hung.delay = std::chrono::seconds(20);
    server.answer("GET", "/health", hung);
    EXPECT_FALSE(client.health());
}

TEST_F(ApiClientTest, CashierLoginMessages)
{
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // A 401 gets a fixed text whatever the service says. Other failures show the detail if it is
    // text with something in it, trimmed: "  Shop disabled \n" becomes "Shop disabled". A list, a
    // blank detail, a body that is no object and a 200 without a token all fall back to the
    // general message.
    const Case cases[] = {
        { 401, R"({"detail": "Bad credentials"})", "Wrong shop, username, or password." },
        { 403, R"({"detail": "  Shop disabled \n"})", "Shop disabled" },
        { 422, R"({"detail": [{"loc": ["body", "password"], "msg": "field required"}]})",
            "Login failed. Please try again." },
        { 400, R"({"detail": "   "})", "Login failed. Please try again." },
        { 400, R"(["not", "an", "object"])", "Login failed. Please try again." },
        { 500, "<html>Internal error</html>", "Login failed. Please try again." },
        { 200, R"({"role": "owner"})", "Login failed. Please try again." },
        { 200, "not json", "Login failed. Please try again." },
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.body);
        server.answer("POST", "/api/v1/auth/cashier/login", ScriptedAnswer::json(row.status, row.body));
        EXPECT_EQ(message_of([&] { client.cashier_login("s1", "ravi", "pw"); }), row.message);
        EXPECT_EQ(client.token(), "tok-1"); // a refused login keeps whatever the window holds
    }
    RefusingPort refusing;
    // No answer at all has its own message, so that the user looks to the connection and not to
    // the password.
    ApiClient offline(refusing.base_url());
    EXPECT_EQ(message_of([&] { offline.cashier_login("s1", "ravi", "pw"); }),
        "Cannot reach the server. Check the internet connection.");
}

TEST_F(ApiClientTest, ShopsByPhone)
{
    server.answer("GET", "/api/v1/auth/shops-by-phone",
        ScriptedAnswer::json(200, R"([{"shop_id": "s1", "name": "Chai Point"}])"));
    EXPECT_EQ(client.shops_by_phone("9845012345").at(0).at("shop_id"), "s1");
    // An error status means no shops found and gives an empty array, even though the body is not
    // JSON.
    for (const int status : { 400, 404, 500 }) {
        server.answer("GET", "/api/v1/auth/shops-by-phone", ScriptedAnswer::text(status, "nope"));
        EXPECT_EQ(client.shops_by_phone("9845012345"), Json::array()) << status;
    }
    RefusingPort refusing;
    // Only a service that cannot be reached throws, which lets the caller tell it from an empty
    // result.
    EXPECT_THROW(ApiClient(refusing.base_url()).shops_by_phone("9845012345"), ApiError);
}

TEST_F(ApiClientTest, CommonRuleQuotesTheFirst300CharactersAndKeepsTheDetail)
{
    // 400 of these make 1200 bytes. The message keeps 300 characters, which are the first 900
    // bytes; a cut at 300 bytes would keep only 100 of them.
    std::string rupees;
    for (int i = 0; i < 400; ++i)
        rupees += "\u20b9"; // three bytes each: the cut counts characters
    struct Case {
        int status;
        std::string body;
        std::string message;
        std::string detail; // what the screens show of it
    };
    // In the first row 200 a's and 100 of the 300 b's fill the limit. The detail stays empty when
    // the body has none, and a detail that is not text is given as its JSON.
    const Case cases[] = {
        { 500, std::string(200, 'a') + std::string(300, 'b'),
            "HTTP 500: " + std::string(200, 'a') + std::string(100, 'b'), "" },
        { 403, R"({"detail": "Not your shop"})", R"(HTTP 403: {"detail": "Not your shop"})", "Not your shop" },
        { 422, R"({"detail": [{"loc": "price"}]})", R"(HTTP 422: {"detail": [{"loc": "price"}]})",
            R"([{"loc": "price"}])" },
        { 409, R"({"error": "x"})", R"(HTTP 409: {"error": "x"})", "" },
        { 404, "", "HTTP 404: ", "" },
        { 422, rupees, "HTTP 422: " + rupees.substr(0, 900), "" },
    };
    for (const Case &row : cases) {
        server.answer("POST", "/api/v1/shops/s1/bills/sync", ScriptedAnswer::text(row.status, row.body));
        try {
            client.sync_bill("s1", Json::object());
            // Unlike FAIL, this does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << row.status << " did not throw";
        } catch (const ApiError &error) {
            EXPECT_EQ(error.what(), row.message) << row.status;
            EXPECT_EQ(error.detail(), row.detail) << row.status;
        }
    }
}

TEST_F(ApiClientTest, SuccessBodiesMustDecode)
{
    // The call hands back the decoded answer, so an empty body is an error even with status 200.
    server.answer("DELETE", "/api/v1/shops/s1/menu/items/i1", ScriptedAnswer::json(200, ""));
    EXPECT_THROW(client.delete_menu_item("s1", "i1"), ApiError);
    server.answer("POST", "/api/v1/shops/s1/bills/sync", ScriptedAnswer::text(200, "<html>ok</html>"));
    EXPECT_THROW(client.sync_bill("s1", Json::object()), ApiError);
    // Requests that return nothing do not read the body.
    server.answer("DELETE", "/api/v1/shops/s1/menu/items/i1/image", ScriptedAnswer::text(204, ""));
    EXPECT_NO_THROW(client.delete_item_image("s1", "i1"));
}

// A redirect is never followed, so it has not done what was asked: only 2xx is success.
TEST_F(ApiClientTest, OnlyA2xxStatusIsSuccess)
{
    // The bodies below would all be good answers under a 200, so the status alone must decide.
    for (const int status : { 301, 302, 307, 308 }) {
        SCOPED_TRACE(status);
        server.answer("GET", "/api/v1/owner/shops/s1/cashiers", ScriptedAnswer::json(status, "[]"));
        // Redirects follow the same message rule as other errors: the status, then the body.
        EXPECT_EQ(message_of([&] { client.list_cashiers("s1"); }), "HTTP " + std::to_string(status) + ": []");
        server.answer("POST", "/api/v1/shops/s1/bills/sync", ScriptedAnswer::json(status, "{}"));
        EXPECT_THROW(client.sync_bill("s1", Json::object()), ApiError);
        server.answer(
            "GET", "/api/v1/auth/shops-by-phone", ScriptedAnswer::json(status, R"([{"shop_id": "s1"}])"));
        // The shop in the redirect's body must not be taken up.
        EXPECT_EQ(client.shops_by_phone("9845012345"), Json::array());
        server.answer("POST", "/api/v1/auth/cashier/login",
            ScriptedAnswer::json(status, R"({"access_token": "t", "role": "owner"})"));
        EXPECT_EQ(
            message_of([&] { client.cashier_login("s1", "ravi", "pw"); }), "Login failed. Please try again.");
        server.answer("PUT", "/api/v1/owner/shops/s1/receipt-settings", ScriptedAnswer::json(status, "{}"));
        EXPECT_THROW(client.update_receipt_settings("s1", Json::object()), ApiError);
    }
    // The redirected logins carried a usable token, and none of them may have replaced the old
    // one.
    EXPECT_EQ(client.token(), "tok-1");
}

// The token becomes a request header: a line break in it would add a header of the server's choosing.
TEST_F(ApiClientTest, LoginTokenMustBeVisibleAscii)
{
    // A line break, a space, a tab and a letter outside ASCII each make the login fail as a whole,
    // with the general message and the old token kept.
    for (const std::string token : { "abc\r\nX-Evil: 1", "abc def", "abc\tdef", "caf\u00e9", "" }) {
        SCOPED_TRACE(token);
        // dump() escapes the control characters, so the body is valid JSON and the refusal comes
        // from the token itself.
        server.answer("POST", "/api/v1/auth/cashier/login",
            ScriptedAnswer::json(200, Json { { "access_token", token }, { "role", "owner" } }.dump()));
        EXPECT_EQ(
            message_of([&] { client.cashier_login("s1", "ravi", "pw"); }), "Login failed. Please try again.");
        EXPECT_EQ(client.token(), "tok-1");
    }
    // The punctuation found in ordinary bearer tokens must still pass unchanged.
    server.answer("POST", "/api/v1/auth/cashier/login",
        ScriptedAnswer::json(200, R"({"access_token": "eyJ.a-b_c~+/=", "role": "owner"})"));
    client.cashier_login("s1", "ravi", "pw");
    EXPECT_EQ(client.token(), "eyJ.a-b_c~+/=");
}

TEST_F(ApiClientTest, DotSegmentsStayInsideTheirPath)
{
    // A bare "." or ".." is a path step that URL handling may resolve: items/../image would become
    // menu/image, another resource. Escaping the dots keeps the id a plain name. Other ids with
    // dots, such as "..." and "a.b", need no escape.
    for (const auto &[id, sent] : { std::pair<std::string, std::string> { ".", "%2E" }, { "..", "%2E%2E" },
             { "...", "..." }, { "a.b", "a.b" } }) {
        server.clear_requests();
        // No answer is scripted, so the call may fail; message_of() absorbs that, as only the
        // recorded target matters.
        message_of([&] { client.delete_item_image("s1", id); });
        EXPECT_EQ(only_request().target, "/api/v1/shops/s1/menu/items/" + sent + "/image") << id;
    }
    server.clear_requests();
    // The call fails for want of a scripted answer, but the request has been sent and can be
    // examined.
    EXPECT_THROW(client.fetch_menu(".."), ApiError);
    EXPECT_EQ(only_request().target, "/api/v1/shops/%2E%2E/menu");
}

// The login's own limit is 10 s: a hung service fails it by then, for a body sent or none.
TEST_F(ApiClientTest, LoginAndMenuFailWithinTheirLimitOnASilentService)
{
    testing::SilentPort silent;
    ApiClient hung(silent.base_url(), std::string("tok-1"));
    double login_seconds = 0;
    double menu_seconds = 0;
    // Measures one call that must fail and stores how long it took. EXPECT_THROW also catches
    // exceptions of other types, so none can leave the login thread and end the program.
    auto timed = [](double &seconds, const std::function<void()> &call) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(call(), ApiError);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // The login waits on a second thread while the menu waits here, so the test takes about one
    // limit instead of two.
    std::thread login([&] { timed(login_seconds, [&] { hung.cashier_login("s1", "ravi", "pw"); }); });
    timed(menu_seconds, [&] { hung.fetch_menu("s1"); });
    // login_seconds is written by the other thread and may be read only after the join.
    login.join();
    for (const double seconds : { login_seconds, menu_seconds }) {
        // With a limit of 10 s the call must end between 9.5 s and 11 s. The lower bound shows
        // that it really waited and was not refused at once.
        EXPECT_GE(seconds, ApiClient::REQUEST_TIMEOUT - 0.5);
        EXPECT_LT(seconds, ApiClient::REQUEST_TIMEOUT + 1.0);
    }
}

TEST_F(ApiClientTest, FetchMenuNeedsA2xxStatus)
{
    // The menu comes back exactly as the service sent it, with nothing added or left out.
    const Json menu = { { "shop_name", "Chai Point" }, { "categories", Json::array() } };
    server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(200, menu.dump()));
    EXPECT_EQ(client.fetch_menu("s1"), menu);
    for (const int status : { 302, 404, 500 }) {
        server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(status, "{}"));
        // Only the status number is looked for, so the rest of the wording stays free.
        EXPECT_NE(
            message_of([&] { client.fetch_menu("s1"); }).find(std::to_string(status)), std::string::npos);
    }
}

TEST_F(ApiClientTest, OwnerSignupMessages)
{
    struct Case {
        int status;
        ScriptedAnswer answer;
        std::string message;
    };
    // A text detail is shown as it is and a list as its JSON. A JSON body without a detail leaves
    // the bare status; a body that is not JSON is shown itself, and an empty one gives the status
    // again.
    const Case cases[] = {
        { 400, ScriptedAnswer::json(400, R"({"detail": "Phone already registered"})"),
            "Phone already registered" },
        { 400, ScriptedAnswer::json(400, R"({"detail": ["bad phone"]})"), R"(["bad phone"])" },
        { 409, ScriptedAnswer::json(409, R"({"error": "x"})"), "HTTP 409" },
        { 500, ScriptedAnswer::text(500, "Internal Server Error"), "Internal Server Error" },
        { 502, ScriptedAnswer::text(502, ""), "HTTP 502" },
    };
    for (const Case &row : cases) {
        server.answer("POST", "/api/v1/auth/owner/signup", row.answer);
        EXPECT_EQ(message_of([&] { client.owner_signup("9845012345", "pw", "Chai"); }), row.message);
    }
}

TEST_F(ApiClientTest, ReceiptSettingsFallBackFromTheOwnerPath)
{
    // The owner path is tried first; the shop path is the fallback.
    const std::string owner = "/api/v1/owner/shops/s1/receipt-settings";
    const std::string shop = "/api/v1/shops/s1/receipt-settings";
    struct Case {
        const char *name;
        ScriptedAnswer owner_answer;
        ScriptedAnswer shop_answer;
        bool shop_tried;
        std::string outcome; // the answer's gstin, or the error message
    };
    // Only 404 and 405 lead on to the shop path; any other answer is final, so a 403 is reported
    // and not worked around. When both paths fail the last answer supplies the message: the detail
    // "first" is lost and "HTTP 404" is shown. A body that is not JSON is cut to 300 characters,
    // here from 400.
    const Case cases[] = {
        { "owner path answers", ScriptedAnswer::json(200, R"({"gstin": "A"})"), ScriptedAnswer::json(500, ""),
            false, "A" },
        { "404 goes on", ScriptedAnswer::json(404, "{}"), ScriptedAnswer::json(200, R"({"gstin": "B"})"),
            true, "B" },
        { "405 goes on", ScriptedAnswer::text(405, ""), ScriptedAnswer::json(200, R"({"gstin": "C"})"), true,
            "C" },
        { "403 stops", ScriptedAnswer::json(403, R"({"detail": "Owners only"})"),
            ScriptedAnswer::json(200, "{}"), false, "Owners only" },
        { "both 404, last message", ScriptedAnswer::json(404, R"({"detail": "first"})"),
            ScriptedAnswer::json(404, "{}"), true, "HTTP 404" },
        { "non-text detail", ScriptedAnswer::json(404, "{}"),
            ScriptedAnswer::json(422, R"({"detail": [1, 2]})"), true, "[1, 2]" },
        { "JSON that is no object", ScriptedAnswer::json(500, "[1]"), ScriptedAnswer::json(200, "{}"), false,
            "HTTP 500" },
        { "body that does not decode", ScriptedAnswer::text(500, std::string(400, 'z')),
            ScriptedAnswer::json(200, "{}"), false, std::string(300, 'z') },
    };
    // Reading and writing must fall back in the same way, so each row runs once as GET and once as
    // PUT.
    for (const bool update : { false, true }) {
        for (const Case &row : cases) {
            SCOPED_TRACE(std::string(row.name) + (update ? " (PUT)" : " (GET)"));
            const std::string method = update ? "PUT" : "GET";
            server.clear_requests();
            server.answer(method, owner, row.owner_answer);
            // The shop path always has an answer ready, so the request count below shows the
            // client's own choice.
            server.answer(method, shop, row.shop_answer);
            std::string outcome;
            try {
                const Json answer = update
                    ? client.update_receipt_settings("s1", Json { { "gst_rate", "5" } })
                    : client.get_receipt_settings("s1");
                // An object without a gstin gives an empty outcome, which would not match any row.
                outcome = answer.value("gstin", "");
            } catch (const ApiError &error) {
                outcome = error.what();
            }
            EXPECT_EQ(outcome, row.outcome);
            EXPECT_EQ(server.requests_to(shop).size(), row.shop_tried ? 1u : 0u);
            if (update) {
                // The second try has to carry the same settings as the first, or the fallback
                // would save something else.
                for (const RecordedRequest &sent : server.requests())
                    EXPECT_EQ(sent.body, R"({"gst_rate": "5"})");
            }
        }
    }
    // When nothing answers, the failure still reaches the caller as an ApiError.
    RefusingPort refusing;
    EXPECT_THROW(ApiClient(refusing.base_url()).get_receipt_settings("s1"), ApiError);
}

TEST_F(ApiClientTest, DownloadItemImageWritesTheWholeBodyOrNothing)
{
    TempDir dir;
    const std::string dest = dir.file("nested/item_images/i1.jpg");
    const std::string path = "/api/v1/shops/s1/menu/items/i1/image";
    // The pattern runs through all 256 byte values, zero and line breaks included, so a download
    // treated as text would come out changed.
    std::string photo(70000, '\0');
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>(i * 7);
    ScriptedAnswer jpeg = ScriptedAnswer::json(200, photo);
    jpeg.content_type = "image/jpeg";
    server.answer("GET", path, jpeg);
    client.download_item_image("s1", "i1", dest);
    EXPECT_EQ(testing::read_file(dest), photo);
    EXPECT_EQ(only_request().header("authorization"), "Bearer tok-1");

    // The new body is far shorter than the 70,000 bytes on disk, so anything left of the old file
    // would show.
    jpeg.body = "second";
    server.answer("GET", path, jpeg);
    client.download_item_image("s1", "i1", dest);
    EXPECT_EQ(testing::read_file(dest), "second");

    for (const int status : { 404, 500 }) {
        // A failed download must leave the earlier photo whole, and the error's JSON must not end
        // up in the file.
        server.answer("GET", path, ScriptedAnswer::json(status, R"({"detail": "No image"})"));
        EXPECT_THROW(client.download_item_image("s1", "i1", dest), ApiError);
        EXPECT_EQ(testing::read_file(dest), "second");
        // Where no photo existed before, a failure must not leave an empty or partial file that
        // could pass for one.
        const std::string fresh = dir.file("untouched/i1.jpg");
        EXPECT_THROW(client.download_item_image("s1", "i1", fresh), ApiError);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
    }
}

TEST_F(ApiClientTest, UploadItemImageSendsOneFilePart)
{
    TempDir dir;
    const std::string source = dir.file("photo-on-disk.jpg");
    // The explicit length gives exactly four leading bytes; they are not valid UTF-8, so a
    // conversion to text on the way would spoil them.
    const std::string bytes = std::string("\xff\xd8\xff\xe0", 4) + std::string(5000, 'j');
    {
        // The inner block closes the file, and so writes out its buffer, before the upload reads
        // it.
        QFile file(QString::fromStdString(source));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    server.answer("PUT", "/api/v1/shops/s1/menu/items/i1/image", ScriptedAnswer::json(200, "{}"));
    client.upload_item_image("s1", "i1", source);
    const RecordedRequest sent = only_request();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok-1");
    ASSERT_EQ(sent.parts.size(), 1u);
    EXPECT_EQ(sent.parts[0].name, "file");
    // The name sent is made from the item id; the local name photo-on-disk.jpg does not leave the
    // machine.
    EXPECT_EQ(sent.parts[0].file_name, "i1.jpg");
    EXPECT_EQ(sent.parts[0].content_type, "image/jpeg");
    // All 5,004 bytes must arrive unchanged.
    EXPECT_EQ(sent.parts[0].content, bytes);

    // A refused upload follows the common rule of status and body, and needs no valid JSON to do
    // so.
    server.answer("PUT", "/api/v1/shops/s1/menu/items/i1/image", ScriptedAnswer::json(413, "too big"));
    EXPECT_EQ(message_of([&] { client.upload_item_image("s1", "i1", source); }), "HTTP 413: too big");
    // The file was closed after each request: it can be removed at once.
    EXPECT_TRUE(QFile::remove(QString::fromStdString(source)));
}

} // namespace
} // namespace brewnest
