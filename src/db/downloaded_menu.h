#pragma once
// The service's menu as this PC takes it: every member of the `categories` list read by one rule,
// before anything is stored, so a menu with one bad member is refused whole and the local menu
// stays as it was. Both the menu replacement and the photo fetch read the menu through this.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace brewnest {

struct DownloadedItem {
    std::string id;
    std::string name;
    std::string price; // the member's text: a JSON string as it stands, a number in decimal form
    bool is_active = true; // missing or null: true
    bool has_image = false; // missing or null: false
};

struct DownloadedCategory {
    std::string id;
    std::string name;
    std::int64_t sort_order = 0; // missing or null: 0
    std::vector<DownloadedItem> items;
};

// Throws UserError naming the first member that breaks the rule: an id that is neither text nor
// a whole number, a name that is not text, a price outside the amount rule, a flag that is not
// true or false, a list that is not a list.
std::vector<DownloadedCategory> read_downloaded_menu(const nlohmann::ordered_json &categories);

} // namespace brewnest
