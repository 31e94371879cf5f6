#pragma once
// A loopback HTTP server for tests: listens on 127.0.0.1 at a free port, records every request it
// receives and answers from a script (status, body, delay, a slow trickle). Unscripted paths get 404.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace brewnest::testing {

struct RecordedPart {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path; // decoded, without the query
    std::string target; // as sent: encoded path and query
    std::string query; // raw text after "?", empty when none
    std::multimap<std::string, std::string> headers; // names in lower case
    std::map<std::string, std::string> params; // decoded query values
    std::string body;
    std::vector<RecordedPart> parts; // multipart form parts

    bool has_header(const std::string &lower_name) const { return headers.count(lower_name) != 0; }
    std::string header(const std::string &lower_name) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay { 0 }; // before anything is sent
    // When set, the body is sent in chunks of this many bytes with `trickle_gap` between them.
    std::size_t trickle_bytes = 0;
    std::chrono::milliseconds trickle_gap { 0 };

    static ScriptedAnswer json(int status, std::string body)
    {
        ScriptedAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        return answer;
    }
    static ScriptedAnswer text(int status, std::string body)
    {
        ScriptedAnswer answer = json(status, std::move(body));
        answer.content_type = "text/plain";
        return answer;
    }
};

class TestHttpServer {
public:
    using Handler = std::function<ScriptedAnswer(const RecordedRequest &)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return port_; }
    std::string base_url() const;

    // Every request with this method and path (query not included) gets this answer.
    void answer(const std::string &method, const std::string &path, ScriptedAnswer answer);
    // Or an answer computed from the request (called on the server's threads).
    void handle(const std::string &method, const std::string &path, Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string &path) const;
    void clear_requests();

private:
    void _wait(std::chrono::milliseconds span);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_cv_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Handler> handlers_;
    std::vector<RecordedRequest> requests_;
};

// A port on 127.0.0.1 at a free port, held for as long as the object lives. Bound but not
// listening, connecting to it is refused; listening, it takes connections (the kernel
// completes them) but never reads a byte or answers, like a hung server.
class LoopbackPort {
public:
    enum class Mode { refusing, silent };
    explicit LoopbackPort(Mode mode);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;

    int port() const { return port_; }
    std::string base_url() const;

private:
    int socket_ = -1;
    int port_ = 0;
};

class RefusingPort : public LoopbackPort {
public:
    RefusingPort()
        : LoopbackPort(Mode::refusing)
    {
    }
};

class SilentPort : public LoopbackPort {
public:
    SilentPort()
        : LoopbackPort(Mode::silent)
    {
    }
};

} // namespace brewnest::testing
