#pragma once
// Rows of the menu tables as the store hands them out, read by column name.

#include <optional>
#include <string>

namespace brewnest {

struct CategoryRow {
    std::string id;
    std::string name;
    long long sort_order = 0;
};

struct ItemRow {
    std::string id;
    std::optional<std::string> category_id;
    std::string name;
    std::string price; // decimal text as stored
    std::optional<std::string> item_code;
    bool is_active = true;
    std::optional<std::string> image_path;
    std::optional<std::string> shortcut_key;
    std::optional<std::string> gst_rate;
};

} // namespace brewnest
