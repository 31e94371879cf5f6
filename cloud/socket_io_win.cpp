/*
 * The Winsock side of the same socket calls, with WSAPoll in place of poll and closesocket in
 * place of close.
 */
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
    // Errors and hang-ups also count as ready; the next call on the socket reports them.
    return Wait::Ready;
}

long receive(socket_t sock, char *buffer, std::size_t size)
{
    // Winsock takes the length as an int, so size must fit one. Its SOCKET_ERROR is -1, the
    // negative result callers expect.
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

void close(socket_t sock)
{
    ::shutdown(sock, SD_BOTH);
    ::closesocket(sock);
}

} // namespace brewnest::cloud::socket_io
