/*
 * The POSIX side of the socket calls, where a call interrupted by a signal is made again, so
 * callers do not see EINTR as a failure.
 */
#include "socket_io.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace brewnest::cloud::socket_io {

Wait wait(socket_t sock, bool for_write, int timeout_ms)
{
    pollfd entry { sock, static_cast<short>(for_write ? POLLOUT : POLLIN), 0 };
    int ready;
    do
        ready = ::poll(&entry, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Wait::TimedOut;
    // POLLNVAL marks a descriptor that is not open.
    if (ready < 0 || (entry.revents & POLLNVAL))
        return Wait::Failed;
    // An error or hang-up is reported by the next recv or send.
    return Wait::Ready;
}

long receive(socket_t sock, char *buffer, std::size_t size)
{
    ssize_t got;
    do
        got = ::recv(sock, buffer, size, 0);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long send(socket_t sock, const char *data, std::size_t size)
{
    ssize_t sent;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed could end the process
    // through SIGPIPE.
    do
        sent = ::send(sock, data, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

void set_no_delay(socket_t sock)
{
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool set_backlog(socket_t sock, int backlog)
{
    return ::listen(sock, backlog) == 0;
}

// The leading :: matters: a plain close would call this function again without end.
void close(socket_t sock)
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace brewnest::cloud::socket_io
