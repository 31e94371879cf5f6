#pragma once
// The built-in demo menu: seeded into a database without items, and served by the
// reference cloud service to a shop without a menu.

#include <string>
#include <vector>

namespace brewnest {

struct DemoItem {
    std::string code;
    std::string name;
    std::string price; // decimal text as stored
};

struct DemoCategory {
    std::string name;
    int sort_order = 0;
    std::vector<DemoItem> items;
};

const std::vector<DemoCategory> &demo_menu();

} // namespace brewnest
