/*
 * Serves each connection on a pooled thread, with a time limit on every phase of a request. The
 * accept loop hands a socket to ConnectionThreads, whose thread runs process_and_close_socket and
 * its loop of requests over one DeadlineStream. The deadline moves from idle to head in that loop,
 * and from head to body in the pre-routing handler, which finds the stream through a thread-local
 * pointer. Once the listening socket is gone, waits end early and the loops stop.
 */
#include "http_server.h"

#include "socket_io.h"

#include <algorithm>
#include <cstring>

namespace brewnest::cloud {

namespace {

using Steady = std::chrono::steady_clock;

// Waits are cut into slices so that a stopping server is noticed soon.
constexpr int WAIT_SLICE_MS = 100;

// One connection's socket with a read buffer (the request reader asks for single bytes) and
// one deadline that bounds every read and write until it is moved.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::function<bool()> serving)
        : sock_(sock)
        , serving_(std::move(serving))
    {
    }

    void set_deadline(std::chrono::milliseconds from_now) { deadline_ = Steady::now() + from_now; }

    // True when the next request has begun to arrive within `idle`.
    bool wait_for_request(std::chrono::milliseconds idle)
    {
        // A client may send its next request along with the last one; those bytes are already in
        // the buffer, and the socket alone might never become readable again.
        if (begin_ < end_)
            return true;
        set_deadline(idle);
        return wait(false);
    }

    bool is_readable() const override { return begin_ < end_ || wait(false); }
    bool is_writable() const override { return wait(true); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (begin_ == end_) {
            if (!wait(false))
                return -1;
            // Refilled only when empty, so buffered bytes are handed out without a system call. A
            // result of 0 means the peer closed and is passed on as it is.
            const long got = socket_io::receive(sock_, buffer_, sizeof buffer_);
            if (got <= 0)
                return got;
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        // May give fewer bytes than asked for: with 10 left in the buffer, a read of 100 returns
        // 10.
        const std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!wait(true))
            return -1;
        return socket_io::send(sock_, ptr, size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        socket_io::peer_address(sock_, false, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        socket_io::peer_address(sock_, true, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    // False when the deadline passes, the socket fails or the server stops. With 250 ms left it
    // waits 100, 100 and about 50 ms, working out the rest anew each time.
    bool wait(bool for_write) const
    {
        while (serving_()) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Steady::now()).count();
            if (left <= 0)
                return false;
            const int slice = static_cast<int>(std::min<long long>(left, WAIT_SLICE_MS));
            switch (socket_io::wait(sock_, for_write, slice)) {
            case socket_io::Wait::Ready:
                return true;
            case socket_io::Wait::Failed:
                return false;
            case socket_io::Wait::TimedOut:
                break;
            }
        }
        return false;
    }

    socket_t sock_;
    std::function<bool()> serving_;
    // Already expired at the start, so a read or write that has to wait fails until set_deadline
    // has been called.
    Steady::time_point deadline_ = Steady::now();
    char buffer_[4096];
    std::size_t begin_ = 0, end_ = 0;
};

// The connection the current thread serves, for the switch from head to body deadline.
thread_local DeadlineStream *current_stream = nullptr;

} // namespace

HttpServer::HttpServer(ConnectionLimits limits)
    : limits_(limits)
{
    new_task_queue = [max = limits_.max_connections] { return new ConnectionThreads(max); };
    // The base class is named because this handler is what switches to the body deadline;
    // replacing it would leave body and answer under the head deadline. Callers add their own
    // through set_head_handler.
    Server::set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (current_stream)
            current_stream->set_deadline(limits_.body);
        return head_received_ ? head_received_(req, res) : HandlerResponse::Unhandled;
    });
}

void HttpServer::set_head_handler(HandlerWithResponse handler)
{
    head_received_ = std::move(handler);
}

int HttpServer::bind(const std::string &host, int port)
{
    // Port 0 yields the port the system picked; a given port is returned unchanged if it could be
    // bound.
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // cpp-httplib listens with a queue of 5: a burst of new connections would wait for SYN
    // retransmits of a second or more.
    if (bound >= 0 && !socket_io::set_backlog(svr_sock_, limits_.backlog))
        return -1;
    return bound;
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    socket_io::set_no_delay(sock);
    DeadlineStream stream(sock, [this] { return serving(); });
    // Points to a local object on a thread that will serve other connections, so it is cleared
    // again before this function returns.
    current_stream = &stream;
    bool served = false;
    for (std::size_t left = limits_.requests_per_connection; left > 0 && serving(); --left) {
        if (!stream.wait_for_request(limits_.idle))
            break;
        // Replaces what is left of the idle time, so a request that arrives late in the idle wait
        // still gets its full head time.
        stream.set_deadline(limits_.head);
        bool closed = false;
        // On the last permitted request the second argument is true, which has the response close
        // the connection.
        served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed)
            break;
    }
    current_stream = nullptr;
    socket_io::close(sock);
    return served;
}

ConnectionThreads::ConnectionThreads(std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(max_threads, 1))
{
}

ConnectionThreads::~ConnectionThreads()
{
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> fn)
{
    std::lock_guard<std::mutex> guard(mutex_);
    waiting_.push_back(std::move(fn));
    // idle_ still includes threads that were notified but have not woken yet, so it is compared
    // with the whole queue: with one idle thread and two waiting connections a second thread is
    // started. A new thread needs no notification, as it checks the queue before it sleeps.
    if (idle_ < waiting_.size() && threads_.size() < max_threads_)
        threads_.emplace_back([this] { run(); });
    else
        work_.notify_one();
}

void ConnectionThreads::shutdown()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        shut_ = true;
    }
    // Sent and joined without the mutex, which the threads need in order to finish. A second call,
    // as from the destructor, finds no thread left to join.
    work_.notify_all();
    for (std::thread &thread : threads_)
        if (thread.joinable())
            thread.join();
}

void ConnectionThreads::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        ++idle_;
        work_.wait(lock, [this] { return shut_ || !waiting_.empty(); });
        --idle_;
        // Reached with an empty queue only after shutdown; connections still queued at that point
        // are run first.
        if (waiting_.empty())
            return;
        std::function<void()> fn = std::move(waiting_.front());
        waiting_.pop_front();
        // Released while the connection is served, or only one could be served at a time.
        lock.unlock();
        fn();
        lock.lock();
    }
}

} // namespace brewnest::cloud
