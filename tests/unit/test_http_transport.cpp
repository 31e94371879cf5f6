// The curl plumbing under the cloud client: time-outs for connecting and the whole answer, size
// caps, no redirects, only http and https.

#include "services/api_error.h"
#include "services/http_transport.h"

#include "test_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace brewnest {
namespace {

using namespace std::chrono_literals;
using testing::RefusingPort;
using testing::ScriptedAnswer;
using testing::SilentPort;
using testing::TestHttpServer;

// The method is left at its default, so tests that need another verb set it on the returned
// request. The five-second limit bounds the tests that are not about timing.
HttpRequest get(const std::string &url, long timeout_seconds = 5)
{
    HttpRequest request;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    return request;
}

TEST(HttpTransport, AnswerThatNeverStartsTimesOut)
{
    TestHttpServer server;
    ScriptedAnswer slow = ScriptedAnswer::json(200, "{}");
    // The answer is held back for 4 seconds while the request allows 1, so the exception has to
    // come from the limit and not from the end of the wait.
    slow.delay = 4s;
    server.answer("GET", "/slow", slow);
    EXPECT_THROW(perform_request(get(server.base_url() + "/slow", 1)), ApiError);
}

// However the server stalls (silent after connecting, a drip of one byte a second, not reading
// an upload), the exchange ends at the limit once connected, for every method.
TEST(HttpTransport, EveryExchangeEndsWithinItsLimit)
{
    TestHttpServer server;
    // Thirty bytes at one a second need about 30 seconds, far past the 2-second limit. Data keeps
    // arriving all the while, so a limit on idle time alone would not end this exchange.
    ScriptedAnswer drip = ScriptedAnswer::text(200, std::string(30, 'x'));
    drip.trickle_bytes = 1;
    drip.trickle_gap = 1s;
    server.answer("GET", "/drip", drip);
    server.answer("POST", "/drip", drip);
    SilentPort silent;

    HttpRequest drip_get = get(server.base_url() + "/drip", 2);
    HttpRequest drip_post = drip_get;
    drip_post.method = "POST";
    drip_post.body = "{}";
    HttpRequest silent_get = get(silent.base_url() + "/health", 2);
    HttpRequest silent_post = silent_get;
    silent_post.method = "POST";
    silent_post.body = "{}";
    HttpRequest slow_upload = silent_post;
    slow_upload.method = "PUT";
    slow_upload.body = std::string(64u << 20, 'x'); // far more than the socket buffers take

    const struct {
        const char *what;
        HttpRequest request;
    } cases[] = {
        { "drip GET", drip_get },
        { "drip POST", drip_post },
        { "silent GET", silent_get },
        { "silent POST", silent_post },
        { "upload never read", slow_upload },
    };
    // The five exchanges run side by side, so the test takes about one limit of 2 seconds instead
    // of five in a row.
    std::vector<std::thread> runs;
    std::vector<double> seconds(std::size(cases), 0);
    // Ints are used because std::vector<bool> packs neighbouring flags together, and threads
    // setting different flags would then race.
    std::vector<int> raised(std::size(cases), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index is captured by value because the loop changes it. The rest is captured by
        // reference, which holds because the threads are joined before those locals go away. An
        // exception other than ApiError would leave the thread and terminate the program.
        runs.emplace_back([&, i] {
            const auto started = std::chrono::steady_clock::now();
            try {
                perform_request(cases[i].request);
            } catch (const ApiError &) {
                raised[i] = 1;
            }
            seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
    }
    // Joining first makes the threads' results visible here, and destroying a thread that is still
    // joinable would terminate the program.
    for (auto &run : runs)
        run.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(raised[i]) << cases[i].what;
        // The lower bound shows that the limit was really waited for and that the exchange did not
        // fail early; the upper one leaves a second for overhead.
        EXPECT_GE(seconds[i], 1.9) << cases[i].what;
        EXPECT_LT(seconds[i], 3.0) << cases[i].what;
    }
}

TEST(HttpTransport, AnswersOverTheCapAreRefused)
{
    TestHttpServer server;
    server.answer("GET", "/sized", ScriptedAnswer::text(200, std::string(5000, 'x')));
    ScriptedAnswer chunked = ScriptedAnswer::text(200, std::string(5000, 'x'));
    chunked.trickle_bytes = 512; // no Content-Length: the cap must hold while reading
    server.answer("GET", "/chunked", chunked);
    for (const char *path : { "/sized", "/chunked" }) {
        HttpRequest request = get(server.base_url() + path);
        // The cap is inclusive: a body of 5000 bytes is refused at 1000 but accepted whole at
        // exactly 5000.
        request.max_answer_bytes = 1000;
        EXPECT_THROW(perform_request(request), ApiError) << path;
        request.max_answer_bytes = 5000;
        EXPECT_EQ(perform_request(request).body.size(), 5000u) << path;
    }
}

TEST(HttpTransport, RedirectIsReturnedNotFollowed)
{
    TestHttpServer server;
    ScriptedAnswer moved = ScriptedAnswer::text(301, "moved");
    moved.headers = { { "Location", "/elsewhere" } };
    server.answer("GET", "/old", moved);
    server.answer("GET", "/elsewhere", ScriptedAnswer::text(200, "followed"));
    const HttpResponse response = perform_request(get(server.base_url() + "/old"));
    EXPECT_EQ(response.status, 301);
    EXPECT_EQ(response.body, "moved");
    // The status and body show that the first answer came back; the server's log shows that the
    // second address was never asked for.
    EXPECT_TRUE(server.requests_to("/elsewhere").empty());
}

TEST(HttpTransport, TransportFailuresRaise)
{
    RefusingPort refusing;
    TestHttpServer server;
    // The ftp address names the port of the running server, so its failure cannot be blamed on
    // nothing listening there.
    for (const std::string &url : { refusing.base_url() + "/health", std::string("file:///etc/hostname"),
             "ftp://127.0.0.1:" + std::to_string(server.port()) + "/", std::string("nonsense") }) {
        EXPECT_THROW(perform_request(get(url)), ApiError) << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTransport, SendsBodyHeadersAndMethod)
{
    TestHttpServer server;
    server.answer("PATCH", "/thing", ScriptedAnswer::json(200, R"({"ok": true})"));
    HttpRequest request = get(server.base_url() + "/thing");
    request.method = "PATCH";
    request.body = R"({"a": 1})";
    request.headers = { "X-Test: yes" };
    const HttpResponse response = perform_request(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "application/json");
    const auto received = server.requests().at(0);
    EXPECT_EQ(received.method, "PATCH");
    EXPECT_EQ(received.body, R"({"a": 1})");
    // The request sets no content type, so this one is added for the body by the transport.
    EXPECT_EQ(received.header("content-type"), "application/json");
    EXPECT_EQ(received.header("x-test"), "yes");
    // libcurl can add "Expect: 100-continue" to uploads by itself and then hold the body back for
    // the server's go-ahead; none may be sent.
    EXPECT_FALSE(received.has_header("expect"));
}

TEST(HttpTransport, UploadOfAMissingFileRaisesWithoutARequest)
{
    TestHttpServer server;
    HttpRequest request = get(server.base_url() + "/up");
    request.method = "PUT";
    request.file = FilePart { "file", "x.jpg", "image/jpeg", "/nonexistent/x.jpg" };
    EXPECT_THROW(perform_request(request), ApiError);
    // The failure has to be raised before a request reaches the server, so no empty or partial
    // upload is recorded.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTransport, UrlEscapeKeepsOneSegment)
{
    // An escaped slash cannot split the path, and a space becomes %20, not a plus sign. The next
    // line holds the punctuation that must pass unchanged.
    EXPECT_EQ(url_escape("a/b c?"), "a%2Fb%20c%3F");
    EXPECT_EQ(url_escape("abc-1_2.3~"), "abc-1_2.3~");
}

} // namespace
} // namespace brewnest
