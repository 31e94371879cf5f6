#include "services/receipt_settings.h"

#include "core/amount_rule.h"
#include "db/local_db.h"
#include "services/printer.h"

#include <string>

namespace brewnest {
namespace {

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
    return found->is_string() ? found->get<std::string>() : found->dump();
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

void apply_receipt_settings(LocalDB &store, const std::optional<nlohmann::ordered_json> &receipt)
{
    if (!receipt || !receipt->is_object() || receipt->empty())
        return;
    check_receipt_settings(receipt);
    store.set_setting(
        SETTING_RECEIPT_TEMPLATE, member_text(*receipt, "receipt_template", DEFAULT_RECEIPT_TEMPLATE));
    store.set_setting(SETTING_SHOP_ADDRESS, member_text(*receipt, "address", ""));
    store.set_setting(SETTING_RECEIPT_PHONE, member_text(*receipt, "receipt_phone", ""));
    store.set_setting(SETTING_GSTIN, member_text(*receipt, "gstin", ""));
    store.set_setting(SETTING_GST_RATE, member_text(*receipt, "gst_rate", DEFAULT_GST_RATE));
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
    return layout;
}

} // namespace brewnest
