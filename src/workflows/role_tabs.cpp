/*
 * Derives the tab flags from the shared role checks alone.
 */
#include "workflows/role_tabs.h"

namespace brewnest {

RoleTabs tabs_for_role(const std::string &role)
{
    return { is_owner_role(role), can_admin_role(role) };
}

} // namespace brewnest
