#pragma once
// The shop's receipt settings in the local store: stored from the menu download, the service's
// answer or the receipt settings screen, and read back as the layout receipts are printed with.
// A change the service could not take waits in the store's queue for the next sync.

#include "billing/receipt_text.h"
#include "db/settings.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace brewnest {

class ApiClient;
class LocalDB;

// The settings a receipt object stands for, in order: the five every object writes (a member
// that is missing, null, empty text, the number 0 or false giving that setting's default), then
// the UPI settings of the UPI members it carries. A service that knows no UPI sends none, and the
// local UPI settings stand. Empty for none or an empty object. A GST rate outside the amount
// rule's 0 to 100 raises UserError.
SettingValues receipt_settings_values(const std::optional<nlohmann::ordered_json> &receipt);

// Writes receipt_settings_values one setting after another.
void apply_receipt_settings(LocalDB &store, const std::optional<nlohmann::ordered_json> &receipt);

// The current settings: shop name ("Demo Tea Shop" when missing or empty), address, phone,
// template ("simple" when missing or empty), GSTIN, the shop's GST rate, the paper's columns and
// the UPI code's settings.
ReceiptLayout receipt_layout(const LocalDB &store);

// The check apply_receipt_settings makes first, for callers that must refuse before other writes.
void check_receipt_settings(const std::optional<nlohmann::ordered_json> &receipt);

// A refusal of the body itself (invalid, too long, no such route), which sending it again cannot
// change; other failures (no answer, a server error, a sign-in that lapsed) pass.
bool refused_for_good(long http_status);

// Sends the `queued` receipt settings of the shop and, unless a newer change was saved meanwhile,
// stores the service's answer over the local values. A failure goes to the caller; the entry
// stays queued unless the service refused it for good.
void send_queued_receipt_settings(
    LocalDB &store, const ApiClient &client, const std::string &shop_id, const QueuedReceiptSettings &queued);

} // namespace brewnest
