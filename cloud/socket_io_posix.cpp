#include "socket_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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

void peer_address(socket_t sock, bool local, std::string &ip, int &port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    auto *raw = reinterpret_cast<sockaddr *>(&address);
    if ((local ? ::getsockname(sock, raw, &length) : ::getpeername(sock, raw, &length)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

void close(socket_t sock)
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace brewnest::cloud::socket_io
