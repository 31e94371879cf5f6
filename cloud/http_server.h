#pragma once
// cpp-httplib's server with limits fit for an open network: TCP_NODELAY, a listen queue and a
// thread per connection up to a connection limit well above what one shop needs, and a
// deadline for the whole request head and for the whole body, so that slow or idle sockets
// cannot hold up anyone else.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brewnest::cloud {

struct ConnectionLimits {
    std::size_t max_connections = 512;
    int backlog = 512;
    std::chrono::milliseconds idle { 5000 }; // waiting for the next request of a connection
    std::chrono::milliseconds head { 10000 }; // request line and headers, from their first byte
    std::chrono::milliseconds body { 30000 }; // body, handling and answer
    std::size_t requests_per_connection = 1000;
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(ConnectionLimits limits = {});

    // Binds host:port (port 0 picks a free one); returns the bound port, or -1.
    int bind(const std::string &host, int port);
    // Runs once the head of a request is read, before its body (cpp-httplib's pre-routing
    // handler, which this class uses itself).
    void set_head_handler(HandlerWithResponse handler);

private:
    bool process_and_close_socket(socket_t sock) override;
    bool serving() const { return svr_sock_ != INVALID_SOCKET; }

    ConnectionLimits limits_;
    HandlerWithResponse head_received_;
};

// Runs each connection on its own thread, at most `max_threads` at once; connections beyond
// wait in order. Threads stay for the next connection once started.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t max_threads);
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void run();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> waiting_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool shut_ = false;
};

} // namespace brewnest::cloud
