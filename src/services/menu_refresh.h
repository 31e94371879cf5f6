#pragma once
// Keeping a counter's menu in step with the service between sign-ins: the version that tells
// whether the service's menu changed, and the check that the background sync runs off the GUI
// thread (the menu and its missing photos fetched there, applied later on the GUI thread).

#include <nlohmann/json.hpp>

#include <string>

namespace brewnest {

class ApiClient;
class LocalDB;

// The menu's `version` member as text (a number in its JSON form); a menu without one is told
// apart by a digest of its whole content instead.
std::string menu_version(const nlohmann::ordered_json &menu);

struct MenuCheck {
    enum class Outcome {
        unchanged, // the service's menu is the one applied here
        changed, // `menu` is the service's newer menu, its photos already on this PC
        unreachable, // no answer, or an answer that is no menu: try again later
        refused, // the service refused the session token (401, 403)
    };
    Outcome outcome = Outcome::unreachable;
    nlohmann::ordered_json menu;
    std::string error; // the failure's message for unreachable and refused
};

// Fetches the shop's menu and compares its version with `applied_version`; for a changed menu
// also downloads the photos the service holds and this PC lacks (files only, failures silent),
// so applying it needs no network.
MenuCheck check_menu(
    const ApiClient &client, LocalDB &store, const std::string &shop_id, const std::string &applied_version);

} // namespace brewnest
