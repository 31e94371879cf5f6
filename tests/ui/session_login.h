#pragma once
// A real session signed in against a loopback test service, for components built by
// themselves.

#include "test_http_server.h"
#include "workflows/session.h"

#include <nlohmann/json.hpp>

#include <string>

namespace brewnest::testing {

inline constexpr char TEST_SHOP[] = "shop-1";

// Signs `session` in at `server` as user "ravi" of `shop` with `role`. The menu download of the
// login finds nothing there, so the local menu stays.
inline void sign_in(Session &session, TestHttpServer &server, const std::string &role = "cashier",
    const std::string &shop = TEST_SHOP)
{
    server.answer("POST", "/api/v1/auth/cashier/login",
        ScriptedAnswer::json(
            200, nlohmann::ordered_json { { "access_token", "token-1" }, { "role", role } }.dump()));
    session.login({ server.base_url(), shop, "ravi", "secret" });
}

} // namespace brewnest::testing
