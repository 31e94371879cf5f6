/*
 * Plays a network printer on a loopback socket. The constructor binds a port and, except in
 * never_accepts mode, starts one thread that accepts a connection and reads it to its end before
 * taking the next. Finished byte strings go into connections_ under mutex_, and changed_ wakes a
 * test waiting for them. The destructor writes one byte to a pipe that the thread's polls also
 * watch, so a blocked thread leaves its loop and can be joined before the descriptors are closed.
 */
#include "loopback_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace brewnest::testing {

namespace {

const std::string STATUS_REQUEST("\x10\x04\x02\x10\x04\x04", 6);

sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Waits for `fd` to be readable or for the wake pipe; false when woken.
bool readable(int fd, int wake)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { wake, POLLIN, 0 } };
    while (::poll(fds, 2, -1) < 0) { }
    // The wake pipe wins when both are ready. Its byte is never read, so one write ends the loop
    // in _take and then the one in _serve.
    return !(fds[1].revents & POLLIN);
}

} // namespace

LoopbackPrinter::LoopbackPrinter(Mode mode, StatusBytes status)
    : mode_(mode)
    , status_(status)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("loopback printer: no socket");
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (mode_ == Mode::never_reads) {
        // Inherited by accepted connections: a full buffer soon stops the sender.
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Port 0 lets the kernel pick a free port; getsockname then writes the chosen one back into
    // the same struct.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::listen(listener_, mode_ == Mode::never_accepts ? 0 : 8) != 0)
        throw std::runtime_error("loopback printer: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);

    if (mode_ == Mode::never_accepts) {
        // Fill the backlog so that later handshakes go unanswered.
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, so connect returns at once even when its handshake cannot complete.
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            const sockaddr_in to = loopback(port_);
            ::connect(filler, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            held_.push_back(filler);
        }
        ::usleep(100 * 1000);
        // No thread runs in this mode, so connections_ stays empty and the destructor has nothing
        // to join.
        return;
    }
    thread_ = std::thread([this] { _serve(); });
}

LoopbackPrinter::~LoopbackPrinter()
{
    if (thread_.joinable()) {
        const char stop = 'x';
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : held_)
        ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string LoopbackPrinter::target() const
{
    return "socket://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackPrinter::connections(std::size_t count) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // After a timeout the result may hold fewer than `count` entries, so callers should check its
    // size.
    changed_.wait_for(lock, std::chrono::seconds(15), [&] { return connections_.size() >= count; });
    return connections_;
}

void LoopbackPrinter::_serve()
{
    while (readable(listener_, wake_[0])) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        if (mode_ == Mode::never_reads) {
            // Only the server thread adds to held_ here; the destructor reads it after the join,
            // so it needs no lock.
            held_.push_back(client);
            continue;
        }
        _take(client);
    }
}

void LoopbackPrinter::_take(int client)
{
    std::string bytes;
    bool answered = false;
    char buffer[65536];
    while (readable(client, wake_[0])) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // The prefix test runs on all bytes gathered so far, so a request split over two reads
        // still matches once its sixth byte arrives. `answered` limits the reply to one per
        // connection.
        if (!answered && status_ && bytes.compare(0, STATUS_REQUEST.size(), STATUS_REQUEST) == 0) {
            answered = true;
            (void)!::send(client, status_->data(), status_->size(), MSG_NOSIGNAL);
        }
    }
    ::close(client);
    // Reached on close, on error and on wake-up alike, so a partial job is recorded too.
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(std::move(bytes));
    changed_.notify_all();
}

} // namespace brewnest::testing
