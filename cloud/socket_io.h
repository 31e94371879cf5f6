#pragma once
// The few socket calls the HTTP connection loop makes itself, one file per platform.

#include <httplib.h>

#include <string>

namespace brewnest::cloud::socket_io {

enum class Wait { Ready, TimedOut, Failed };

// Waits until `sock` can be read (or written) or `timeout_ms` passes.
Wait wait(socket_t sock, bool for_write, int timeout_ms);
// One recv/send; a negative result is a failure, 0 from recv is the peer's end.
long receive(socket_t sock, char *buffer, std::size_t size);
long send(socket_t sock, const char *data, std::size_t size);

void set_no_delay(socket_t sock);
// Sets the listen queue of a listening socket to `backlog`.
bool set_backlog(socket_t sock, int backlog);
void peer_address(socket_t sock, bool local, std::string &ip, int &port);
// Ends both directions and closes.
void close(socket_t sock);

} // namespace brewnest::cloud::socket_io
