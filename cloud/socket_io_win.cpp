#include "socket_io.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace brewnest::cloud::socket_io {

Wait wait(socket_t sock, bool for_write, int timeout_ms)
{
    WSAPOLLFD entry { sock, static_cast<short>(for_write ? POLLOUT : POLLIN), 0 };
    const int ready = ::WSAPoll(&entry, 1, timeout_ms);
    if (ready == 0)
        return Wait::TimedOut;
    if (ready < 0 || (entry.revents & POLLNVAL))
        return Wait::Failed;
    return Wait::Ready;
}

long receive(socket_t sock, char *buffer, std::size_t size)
{
    return ::recv(sock, buffer, static_cast<int>(size), 0);
}

long send(socket_t sock, const char *data, std::size_t size)
{
    return ::send(sock, data, static_cast<int>(size), 0);
}

void set_no_delay(socket_t sock)
{
    const BOOL on = TRUE;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

bool set_backlog(socket_t sock, int backlog)
{
    // Windows keeps the backlog of the first listen call; this one then changes nothing.
    return ::listen(sock, backlog) == 0;
}

void peer_address(socket_t sock, bool local, std::string &ip, int &port)
{
    sockaddr_storage address {};
    int length = sizeof address;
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
    ::shutdown(sock, SD_BOTH);
    ::closesocket(sock);
}

} // namespace brewnest::cloud::socket_io
