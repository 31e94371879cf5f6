#pragma once
// The role the cloud service gives a signed-in user, read the same way by the window and the
// command-line tool. Any role text these rules do not know counts as a cashier's.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace brewnest {

// The service's role text in one of "owner", "manager", "cashier", "superadmin": lower-cased,
// a dotted value taken by its last part, anything else (or nothing) "cashier".
std::string normalise_role(const std::optional<std::string> &service_role);

// The normalised `role` of a cashier_login answer; a role that is not text counts in its JSON form.
std::string login_role(const nlohmann::ordered_json &login_answer);

// Both compare without regard to case.
bool is_owner_role(const std::string &role);
bool can_admin_role(const std::string &role);

} // namespace brewnest
