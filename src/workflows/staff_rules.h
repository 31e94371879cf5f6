#pragma once
// Who may do what with the shop's staff accounts on the Admin page, and how the service's
// staff records read there. The service makes the final decision on every request.

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// A staff record the service lists as active.
struct StaffRecord {
    std::string id;
    std::string username;
    std::string role; // as the service sent it
};

// "cashier", "manager" or "owner": lower-cased, a dotted value read by its last word, anything
// else (or nothing) "cashier".
std::string normalize_staff_role(const std::optional<std::string> &role);

// The catalogue label of a page role, or the role word when the catalogue has none.
QString staff_role_label(const std::string &role);

// Owners (and superadmins) give any role and edit or remove staff; managers add cashiers only.
bool can_manage_staff(const std::string &actor_role);
std::vector<std::string> offered_staff_roles(const std::string &actor_role);

// The records whose `is_active` is true, in the order received.
std::vector<StaffRecord> active_staff(const nlohmann::ordered_json &records);

// Passwords need at least four characters; names must not be blank.
constexpr int MIN_STAFF_PASSWORD = 4;
bool valid_new_staff(const QString &trimmed_name, const QString &password);
// An empty password keeps the current one.
bool valid_changed_password(const QString &password);

} // namespace brewnest
