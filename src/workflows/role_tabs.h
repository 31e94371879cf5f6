#pragma once
// Which tabs of the main window each role of the signed-in user gets.

#include "services/roles.h"

#include <string>

namespace brewnest {

struct RoleTabs {
    bool live_sales;
    bool admin;
};

RoleTabs tabs_for_role(const std::string &role);

} // namespace brewnest
