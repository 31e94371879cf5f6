#pragma once
// Role rules of the signed-in user: which tabs and actions each role gets. Any role text the
// rules do not know counts as a cashier's.

#include <optional>
#include <string>

namespace brewnest {

// The service's role text in one of "owner", "manager", "cashier", "superadmin": lower-cased,
// a dotted value taken by its last part, anything else (or nothing) "cashier".
std::string normalise_role(const std::optional<std::string> &service_role);

bool is_owner_role(const std::string &role);
bool can_admin_role(const std::string &role);

struct RoleTabs {
    bool live_sales;
    bool admin;
};

RoleTabs tabs_for_role(const std::string &role);

} // namespace brewnest
