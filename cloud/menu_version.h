#pragma once
// Each shop's menu answer carries a version that every change to it moves on, so a counter can
// tell from one small member whether the menu it applied is still the service's.

#include "sql.h"

#include <string>

namespace brewnest::cloud {

// Within the write that changed the menu answer (items, photos, receipt settings).
inline void menu_changed(Database &db, const std::string &shop_id)
{
    execute(db, "UPDATE shops SET menu_version = menu_version + 1 WHERE id = ?", shop_id);
}

} // namespace brewnest::cloud
