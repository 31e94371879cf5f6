// The curl plumbing under the cloud client: per-phase time-outs, size caps, no redirects,
// only http and https.

#include "services/api_error.h"
#include "services/http_transport.h"

#include "test_http_server.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

using namespace std::chrono_literals;
using testing::RefusingPort;
using testing::ScriptedAnswer;
using testing::TestHttpServer;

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
    slow.delay = 4s;
    server.answer("GET", "/slow", slow);
    EXPECT_THROW(perform_request(get(server.base_url() + "/slow", 1)), ApiError);
}

TEST(HttpTransport, SlowAnswerWhoseBytesKeepMovingIsNotCutOff)
{
    // The limit is on silence, not on the whole exchange: 2.4 s of steady trickle with 1 s allowed.
    TestHttpServer server;
    ScriptedAnswer trickle = ScriptedAnswer::text(200, "abcdef");
    trickle.trickle_bytes = 1;
    trickle.trickle_gap = 400ms;
    server.answer("GET", "/trickle", trickle);
    const HttpResponse response = perform_request(get(server.base_url() + "/trickle", 1));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "abcdef");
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
    EXPECT_TRUE(server.requests_to("/elsewhere").empty());
}

TEST(HttpTransport, TransportFailuresRaise)
{
    RefusingPort refusing;
    TestHttpServer server;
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
    EXPECT_EQ(received.header("content-type"), "application/json");
    EXPECT_EQ(received.header("x-test"), "yes");
    EXPECT_FALSE(received.has_header("expect"));
}

TEST(HttpTransport, UploadOfAMissingFileRaisesWithoutARequest)
{
    TestHttpServer server;
    HttpRequest request = get(server.base_url() + "/up");
    request.method = "PUT";
    request.file = FilePart { "file", "x.jpg", "image/jpeg", "/nonexistent/x.jpg" };
    EXPECT_THROW(perform_request(request), ApiError);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTransport, UrlEscapeKeepsOneSegment)
{
    EXPECT_EQ(url_escape("a/b c?"), "a%2Fb%20c%3F");
    EXPECT_EQ(url_escape("abc-1_2.3~"), "abc-1_2.3~");
}

} // namespace
} // namespace brewnest
