/*
 * Reduces whatever role text the service sends to one of four known words, with "cashier", which
 * passes neither rights check, as the fallback. login_role passes each answer through
 * normalise_role, and the two checks then compare plain words.
 */
#include "services/roles.h"

#include "core/utf8_text.h"

namespace brewnest {

std::string normalise_role(const std::optional<std::string> &service_role)
{
    std::string role = to_lower_ascii(service_role.value_or(std::string()));
    if (role.empty())
        return "cashier";
    // "shop.role.owner" becomes "owner"; a trailing dot leaves nothing, which ends as "cashier".
    const auto dot = role.rfind('.');
    if (dot != std::string::npos)
        role.erase(0, dot + 1);
    for (const char *known : { "owner", "manager", "cashier", "superadmin" }) {
        if (role == known)
            return role;
    }
    return "cashier";
}

std::string login_role(const nlohmann::ordered_json &login_answer)
{
    if (!login_answer.is_object())
        return normalise_role(std::nullopt);
    const auto found = login_answer.find("role");
    if (found == login_answer.end() || found->is_null())
        return normalise_role(std::nullopt);
    // A number 3 becomes "3", matches no known role and yields "cashier".
    return normalise_role(found->is_string() ? found->get<std::string>() : found->dump());
}

bool is_owner_role(const std::string &role)
{
    return to_lower_ascii(role) == "owner";
}

bool can_admin_role(const std::string &role)
{
    const std::string folded = to_lower_ascii(role);
    return folded == "owner" || folded == "manager";
}

} // namespace brewnest
