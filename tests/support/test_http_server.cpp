/*
 * Answers HTTP requests from handlers registered by method and path, and keeps a copy of each
 * request. Five verbs lead to one dispatch lambda, which records the request, looks up its
 * handler, waits, and sends the body whole or in chunks. Library threads and the test share
 * requests_, handlers_ and stopping_ under mutex_. The destructor sets stopping_ before joining,
 * so pending waits end early. LoopbackPort stands apart: it holds a bound socket and serves
 * nothing.
 */
#include "test_http_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace brewnest::testing {
namespace {

std::string lower(std::string text)
{
    // The parameter is unsigned because tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

RecordedRequest record(const httplib::Request &request)
{
    RecordedRequest out;
    out.method = request.method;
    out.path = request.path;
    out.target = request.target;
    const auto mark = request.target.find('?');
    // Copied before any decoding: "/a?x=1%202" gives "x=1%202".
    if (mark != std::string::npos)
        out.query = request.target.substr(mark + 1);
    for (const auto &[name, value] : request.headers)
        out.headers.emplace(lower(name), value);
    // emplace keeps the first value met for a repeated parameter, while the headers multimap keeps
    // each one.
    for (const auto &[name, value] : request.params)
        out.params.emplace(name, value);
    out.body = request.body;
    for (const auto &[name, part] : request.files)
        out.parts.push_back({ part.name, part.filename, part.content_type, part.content });
    return out;
}

} // namespace

std::string RecordedRequest::header(const std::string &lower_name) const
{
    const auto found = headers.find(lower_name);
    // A missing header and an empty one both read as ""; has_header() tells them apart.
    return found == headers.end() ? std::string() : found->second;
}

TestHttpServer::TestHttpServer()
    : server_(std::make_unique<httplib::Server>())
{
    auto dispatch = [this](const httplib::Request &request, httplib::Response &response) {
        RecordedRequest recorded = record(request);
        // The handler is copied out under the lock and called after its release, so it may itself
        // call requests() or handle() without a deadlock.
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before the answer is sent, so a client that has its answer can already find
            // the request here.
            requests_.push_back(recorded);
            const auto found = handlers_.find({ recorded.method, recorded.path });
            if (found != handlers_.end())
                handler = found->second;
        }
        ScriptedAnswer answer
            = handler ? handler(recorded) : ScriptedAnswer::json(404, R"({"detail": "Not Found"})");
        _wait(answer.delay);
        response.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            response.set_header(name, value);
        if (answer.trickle_bytes == 0) {
            response.set_content(answer.body, answer.content_type.c_str());
            return;
        }
        // The provider runs after this lambda has returned, so the body must live in shared
        // ownership rather than in a local.
        auto body = std::make_shared<std::string>(std::move(answer.body));
        response.set_chunked_content_provider(answer.content_type,
            [this, body, step = answer.trickle_bytes, gap = answer.trickle_gap](
                size_t offset, httplib::DataSink &sink) {
                // The library calls this again with the count of bytes already sent. Ten bytes in
                // steps of 4 go out as 4, 4 and 2, and the call at offset 10 ends the body.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                // The gap falls between chunks, so the first one leaves without it.
                if (offset > 0)
                    _wait(gap);
                const size_t length = std::min(step, body->size() - offset);
                return sink.write(body->data() + offset, length);
            });
    };
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    server_->Put(".*", dispatch);
    server_->Patch(".*", dispatch);
    server_->Delete(".*", dispatch);
    // Binding happens before the thread starts, so port_ is known and a failure can still be
    // thrown to the caller.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("test server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored before the accept loop runs, so the destructor must not come earlier.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a thread in _wait cannot test the flag and then miss the
        // notification.
        stopping_ = true;
    }
    stopping_cv_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void TestHttpServer::_wait(std::chrono::milliseconds span)
{
    if (span.count() <= 0)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The mutex is released while waiting, so other requests are still recorded; the wait ends at
    // once when stopping_ is set.
    stopping_cv_.wait_for(lock, span, [this] { return stopping_; });
}

std::string TestHttpServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestHttpServer::answer(const std::string &method, const std::string &path, ScriptedAnswer answer)
{
    // Each request gets its own copy, so dispatch can move the body out and the script still works
    // next time.
    handle(method, path, [answer](const RecordedRequest &) { return answer; });
}

void TestHttpServer::handle(const std::string &method, const std::string &path, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A second registration for the same method and path replaces the first.
    handlers_[{ method, path }] = std::move(handler);
}

std::vector<RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> TestHttpServer::requests_to(const std::string &path) const
{
    std::vector<RecordedRequest> out;
    // The loop runs over the copy that requests() returns, so moving entries out leaves the stored
    // list intact.
    for (RecordedRequest &request : requests())
        if (request.path == path)
            out.push_back(std::move(request));
    return out;
}

void TestHttpServer::clear_requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

LoopbackPort::LoopbackPort(Mode mode)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0)
        throw std::runtime_error("loopback port: no socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || (mode == Mode::silent && ::listen(socket_, 16) != 0)) {
        ::close(socket_);
        // The socket is closed just above because the destructor does not run for an object whose
        // constructor throws.
        throw std::runtime_error("loopback port: cannot bind 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort()
{
    ::close(socket_);
}

std::string LoopbackPort::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace brewnest::testing
