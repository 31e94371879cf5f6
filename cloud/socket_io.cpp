/*
 * Reads the address and port of either end of a socket into plain text and a host-order number,
 * for IPv4 and IPv6.
 */
#include "socket_io.h"

namespace brewnest::cloud::socket_io {

// httplib.h brings each platform's socket headers, where these calls have the same form.
void peer_address(socket_t sock, bool local, std::string &ip, int &port)
{
    // Large enough for either address family.
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    auto *raw = reinterpret_cast<sockaddr *>(&address);
    // On failure ip and port keep the caller's values.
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
    // Another family leaves ip empty and port unchanged.
    ip = text;
}

} // namespace brewnest::cloud::socket_io
