#pragma once
// A TCP port free on 127.0.0.1 at the moment of asking, for servers the tests start.

namespace brewnest::testing {

int free_loopback_port();

} // namespace brewnest::testing
