/*
 * Carries the shop's receipt settings between JSON and the local store. A receipt object is
 * checked and turned into a list of key and value pairs, which is then written setting by setting
 * or handed to the store when a queued upload finishes. receipt_layout goes the other way and
 * gathers the stored values into the layout for printing. Values are stored as text, whatever JSON
 * type they came in.
 */
#include "services/receipt_settings.h"

#include "core/amount_rule.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/api_error.h"
#include "services/printer.h"

#include <string>

namespace brewnest {
namespace {

// Null, false, zero, empty text and empty containers all count as not given. The text "0" does
// not: it is a non-empty string and is kept.
bool counts_as_unset(const nlohmann::ordered_json &value)
{
    if (value.is_null())
        return true;
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number())
        return value == 0;
    if (value.is_string())
        return value.get_ref<const std::string &>().empty();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

// A text member as it stands; a number in the notation it was decoded with (5 stays 5, 5.0 stays 5.0).
std::string member_text(const nlohmann::ordered_json &receipt, const char *name, const char *fallback)
{
    const auto found = receipt.find(name);
    if (found == receipt.end() || counts_as_unset(*found))
        return fallback;
    // Strings are taken without their JSON quotes; dump() would add them.
    return found->is_string() ? found->get<std::string>() : found->dump();
}

bool is_on(const nlohmann::ordered_json &value)
{
    // Only true and the text "1" switch a setting on; the number 1 reads as off.
    return value.is_boolean() ? value.get<bool>() : value.is_string() && value.get<std::string>() == "1";
}

} // namespace

void check_receipt_settings(const std::optional<nlohmann::ordered_json> &receipt)
{
    if (!receipt || !receipt->is_object())
        return;
    const auto rate = receipt->find("gst_rate");
    if (rate != receipt->end() && !counts_as_unset(*rate))
        require_gst_rate(*rate, "The shop's GST rate");
}

SettingValues receipt_settings_values(const std::optional<nlohmann::ordered_json> &receipt)
{
    if (!receipt || !receipt->is_object() || receipt->empty())
        return {};
    // Throws before a value is built, so apply_receipt_settings has written nothing when the rate
    // is refused.
    check_receipt_settings(receipt);
    SettingValues values = {
        { SETTING_RECEIPT_TEMPLATE, member_text(*receipt, "receipt_template", DEFAULT_RECEIPT_TEMPLATE) },
        { SETTING_SHOP_ADDRESS, member_text(*receipt, "address", "") },
        { SETTING_RECEIPT_PHONE, member_text(*receipt, "receipt_phone", "") },
        { SETTING_GSTIN, member_text(*receipt, "gstin", "") },
        { SETTING_GST_RATE, member_text(*receipt, "gst_rate", DEFAULT_GST_RATE) },
    };
    // Each name serves as both JSON member and setting key. A missing member adds no pair and
    // leaves the local value alone, while one that is present but null or empty stores "" and so
    // clears it.
    for (const char *name : { SETTING_UPI_VPA, SETTING_UPI_PAYEE_NAME }) {
        if (receipt->contains(name))
            values.emplace_back(name, member_text(*receipt, name, ""));
    }
    if (const auto every = receipt->find(SETTING_UPI_QR_EVERY_BILL); every != receipt->end())
        values.emplace_back(SETTING_UPI_QR_EVERY_BILL, is_on(*every) ? "1" : "0");
    return values;
}

void apply_receipt_settings(LocalDB &store, const std::optional<nlohmann::ordered_json> &receipt)
{
    for (const auto &[key, value] : receipt_settings_values(receipt))
        store.set_setting(key, value);
}

ReceiptLayout receipt_layout(const LocalDB &store)
{
    ReceiptLayout layout;
    layout.shop_name = store.setting_or(SETTING_SHOP_NAME, layout.shop_name);
    layout.address = store.get_setting(SETTING_SHOP_ADDRESS, "");
    layout.phone = store.get_setting(SETTING_RECEIPT_PHONE, "");
    layout.receipt_template = store.setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE);
    layout.gstin = store.get_setting(SETTING_GSTIN, "");
    layout.gst_rate = shop_gst_rate(store);
    layout.width = receipt_columns(&store);
    layout.upi_vpa = store.get_setting(SETTING_UPI_VPA, "");
    layout.upi_payee_name = store.get_setting(SETTING_UPI_PAYEE_NAME, "");
    layout.upi_qr_every_bill = store.get_setting(SETTING_UPI_QR_EVERY_BILL, "0") == "1";
    return layout;
}

bool refused_for_good(long http_status)
{
    return http_status == 400 || http_status == 404 || http_status == 405 || http_status == 409
        || http_status == 413 || http_status == 422;
}

void send_queued_receipt_settings(
    LocalDB &store, const ApiClient &client, const std::string &shop_id, const QueuedReceiptSettings &queued)
{
    nlohmann::ordered_json answer;
    try {
        // The stored payload is parsed inside the try, but a JSON error is no ApiError: it goes to
        // the caller and the entry stays queued.
        answer = client.update_receipt_settings(shop_id, nlohmann::ordered_json::parse(queued.payload));
    } catch (const ApiError &error) {
        // The entry is dropped before the rethrow, so the caller still learns of the failure but
        // the next sync does not repeat a request that cannot succeed.
        if (refused_for_good(error.status()))
            store.drop_queued_receipt_settings(queued.id);
        throw;
    }
    // The answer is converted before the store is called. If its GST rate is refused, the
    // exception leaves both the queue and the local settings as they were.
    store.finish_receipt_settings_upload(queued.id, receipt_settings_values(answer));
}

} // namespace brewnest
