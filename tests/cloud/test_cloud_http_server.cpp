// tillowave-cloud's HTTP server: deadlines for a whole request head and body, keep-alive,
// connections beyond the thread limit, and where the demo password comes from.

#include "command_line.h"
#include "http_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace brewnest::testing {
namespace {

using namespace std::chrono_literals;

// A server on a free loopback port, served from a thread, with short limits.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.Get("/health",
            [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });
        server.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.body, "text/plain");
        });
        // Port 0 lets the system choose a free port, so parallel test runs do not collide. Binding
        // happens before the thread starts, so `port` is known by the time a test connects.
        port = server.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        serving = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override
    {
        // The stop must come before the join: the thread sits in listen_after_bind until the
        // server ends, and joining first would wait forever.
        server.stop();
        serving.join();
    }

    // A raw connection; -1 when it could not connect.
    int connect_raw() const
    {
        // On success the descriptor belongs to the caller, who has to close it. A raw socket is
        // used because an HTTP client would not let the test choose the pace of single bytes.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Sends `bytes` one at a time, `gap` apart, until the server closes; the count sent.
    static int trickle(int fd, const std::string &bytes, std::chrono::milliseconds gap)
    {
        int sent = 0;
        for (const char byte : bytes) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would end the whole test process. A send just after the server's close may
            // still succeed, so the count can run slightly past the cut.
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                break;
            ++sent;
            std::this_thread::sleep_for(gap);
        }
        return sent;
    }

    cloud::ConnectionLimits limits() const
    {
        cloud::ConnectionLimits l;
        l.max_connections = 4;
        l.idle = 300ms;
        l.head = 300ms;
        l.body = 300ms;
        return l;
    }

    // limits() runs while the fixture is still being constructed, so it must not read members
    // declared after the server.
    cloud::HttpServer server { limits() };
    std::thread serving;
    int port = 0;
};

TEST_F(ServerTest, ASlowHeadIsCutAtItsDeadline)
{
    const int fd = connect_raw();
    ASSERT_GE(fd, 0);
    // Forty bytes 25 ms apart would take a second; the head has 300 ms.
    const int sent = trickle(fd, "GET /health HTTP/1.1\r\nX-Slow: aaaaaaaaaa", 25ms);
    ::close(fd);
    // About 300 / 25 = 12 bytes fit into the deadline. Each gap is far below 300 ms, so a limit
    // that restarted with every byte would let all 40 through; only one for the whole head cuts
    // it.
    EXPECT_LT(sent, 40);
}

TEST_F(ServerTest, ASlowBodyIsCutAtItsDeadline)
{
    const int fd = connect_raw();
    ASSERT_GE(fd, 0);
    const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n";
    // The head goes out in one piece, so only the body is slow. Its Content-Length of 40 matches
    // the bytes trickled next, so the request stays incomplete until the last one.
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
    const int sent = trickle(fd, std::string(40, 'b'), 25ms);
    ::close(fd);
    EXPECT_LT(sent, 40);
}

TEST_F(ServerTest, KeepAliveServesManyRequestsOnOneConnection)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (int i = 0; i < 20; ++i) {
        const auto answer = client.Post("/echo", std::to_string(i), "text/plain");
        ASSERT_TRUE(answer) << i;
        // Every request carries its own number, so an answer mixed up with an earlier one on the
        // same connection would show.
        EXPECT_EQ(answer->body, std::to_string(i));
    }
}

TEST_F(ServerTest, ConnectionsBeyondTheThreadsWaitTheirTurn)
{
    // Four idle connections take every thread until their idle time ends.
    std::vector<int> idle;
    // Four equals max_connections in limits(); with fewer, a thread would be free and the request
    // would not have to wait.
    for (int i = 0; i < 4; ++i)
        idle.push_back(connect_raw());
    httplib::Client client("127.0.0.1", port);
    // Must stay well above the 300 ms idle limit, since the request is served only after a waiting
    // connection has been dropped.
    client.set_read_timeout(3s);
    const auto answer = client.Get("/health");
    // The idle connections are closed only after the answer arrived, so it was the server's own
    // limit that freed a thread.
    for (const int fd : idle)
        ::close(fd);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
}

TEST(DemoPassword, ComesFromAFileStandardInputOrTheEnvironmentBeforeTheCommandLine)
{
    const std::string file = ::testing::TempDir() + "demo-password.txt";
    // Only the first line counts, without its CR and LF. The temporary stream closes at the end of
    // this statement, so the file is complete before it is read.
    std::ofstream(file) << "from-the-file\r\nsecond line\n";
    // The rows fix the order of precedence: a password file beats the environment, and the
    // environment beats the command line. "chai-77" is refused for its seven characters, not for
    // where it came from.
    const struct {
        const char *what;
        std::vector<std::string> args;
        const char *environment;
        std::string input;
        std::string password; // empty: refused
    } cases[] = {
        { "file", { "--demo", "--demo-password-file", file }, "from-the-env", "", "from-the-file" },
        { "standard input", { "--demo", "--demo-password-file", "-" }, nullptr, "typed-in-pw\n",
            "typed-in-pw" },
        { "environment", { "--demo", "--demo-password", "from-argv-pw" }, "from-the-env", "",
            "from-the-env" },
        { "command line", { "--demo", "--demo-password", "from-argv-pw" }, nullptr, "", "from-argv-pw" },
        { "none", { "--demo" }, nullptr, "", "" },
        { "seven characters", { "--demo", "--demo-password-file", "-" }, nullptr, "chai-77\n", "" },
        { "missing file", { "--demo", "--demo-password-file", file + ".gone" }, nullptr, "", "" },
    };
    for (const auto &c : cases) {
        const cloud::Options options = cloud::parse_options(c.args);
        std::istringstream input(c.input);
        if (c.password.empty())
            EXPECT_THROW(cloud::demo_password(options, c.environment, input), cloud::UsageError) << c.what;
        else
            EXPECT_EQ(cloud::demo_password(options, c.environment, input), c.password) << c.what;
    }
    // A password file without --demo is already refused while parsing, whereas a missing or short
    // password is refused only by demo_password.
    EXPECT_THROW(cloud::parse_options({ "--demo-password-file", file }), cloud::UsageError);
}

} // namespace
} // namespace brewnest::testing
