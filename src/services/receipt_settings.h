#pragma once
// The shop's receipt settings in the local store: stored from the menu download, the service's
// answer or the receipt settings screen, and read back as the layout receipts are printed with.

#include "billing/receipt_text.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace brewnest {

class LocalDB;

// Nothing happens for none or an empty object; otherwise all five settings are written, a member
// that is missing, null, empty text, the number 0 or false giving that setting's default.
// A GST rate outside the amount rule's 0 to 100 raises UserError before anything is written.
void apply_receipt_settings(LocalDB &store, const std::optional<nlohmann::ordered_json> &receipt);

// The current settings: shop name ("Demo Tea Shop" when missing or empty), address, phone,
// template ("simple" when missing or empty), GSTIN, the shop's GST rate, and the paper's columns.
ReceiptLayout receipt_layout(const LocalDB &store);

// The check apply_receipt_settings makes first, for callers that must refuse before other writes.
void check_receipt_settings(const std::optional<nlohmann::ordered_json> &receipt);

} // namespace brewnest
