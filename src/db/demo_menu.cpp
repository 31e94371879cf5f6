/*
 * Builds the demo menu once, on the first call, and hands every caller a reference to that same
 * constant list.
 */
#include "db/demo_menu.h"

namespace brewnest {

const std::vector<DemoCategory> &demo_menu()
{
    static const std::vector<DemoCategory> menu = {
        { "Tea", 0, { { "1", "SMALL TEA", "12" }, { "31", "KAALA TEA", "15" } } },
        { "Drinks", 1,
            { { "33", "LASSI", "20" }, { "34", "MILK ROOZ", "35" }, { "35", "BADAMOO", "35" },
                { "40", "BUTTERMILK", "25" }, { "41", "SARBATH", "25" } } },
        { "Snacks", 2, { { "9", "BISCUIT", "5" } } },
    };
    return menu;
}

} // namespace brewnest
