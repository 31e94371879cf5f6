#pragma once
// Stores the shop's receipt settings (from the menu download, the service's answer or the receipt
// settings screen) as the five local settings that receipts are printed from.

#include <nlohmann/json.hpp>

#include <optional>

namespace brewnest {

class LocalDB;

// Nothing happens for none or an empty object; otherwise all five settings are written, a member
// that is missing, null, empty text, the number 0 or false giving that setting's default.
void apply_receipt_settings(LocalDB &store, const std::optional<nlohmann::ordered_json> &receipt);

} // namespace brewnest
