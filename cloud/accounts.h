#pragma once
// Writing shops, staff accounts and sessions: shared by sign-up, branches, staff routes and
// the demo seed. Each function runs inside the caller's transaction.

#include "request_body.h"

#include "database.h"

#include <string>

namespace brewnest::cloud {

constexpr std::size_t MIN_PASSWORD_LENGTH = 8;
constexpr std::size_t MAX_PASSWORD_LENGTH = 128;
constexpr const char *DEFAULT_TIMEZONE = "Asia/Kolkata";

// A new active shop with default receipt settings. Returns its id (a random one when empty).
std::string insert_shop(Database &db, std::string shop_id, const std::string &name,
    const std::string &timezone, const std::string &owner_group);

// A new active staff account; `password_hash` is already hashed. Refuses 409 when the user
// name is taken in the shop. Returns the staff id.
std::string insert_staff(Database &db, const std::string &shop_id, const std::string &username,
    const std::string &password_hash, const std::string &role);

// The staff record as the staff list shows it.
json staff_record(Database &db, const std::string &staff_id);

// Starts a session for the staff account: stores only the token's digest. Returns the login
// answer with the token itself.
json start_session(Database &db, const std::string &staff_id);

// "owner", "manager" or "cashier" for those words in any case; empty for anything else.
std::string staff_role(const std::string &text);

} // namespace brewnest::cloud
