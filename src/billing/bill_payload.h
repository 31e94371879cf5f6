#pragma once
// The bill upload object, written by a sale and rebuilt by a correction: members in the
// order of the queued JSON text.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

struct BillPayloadItem {
    std::optional<std::string> item_id; // null in the upload when none
    std::string item_name;
    long long qty = 0;
    std::string unit_price;
    std::string subtotal;
};

struct BillPayload {
    std::string local_id;
    std::string bill_number;
    std::string total;
    std::string discount;
    std::string tax;
    std::string payment_mode;
    std::string created_at;
    std::vector<BillPayloadItem> items;
    std::string list_total;
    std::string created_by;
    std::string counter_code; // sent only when set, so one-counter uploads keep their text

    void add_item(std::optional<std::string> item_id, std::string item_name, long long qty,
        std::string unit_price, std::string subtotal)
    {
        items.push_back(
            { std::move(item_id), std::move(item_name), qty, std::move(unit_price), std::move(subtotal) });
    }

    nlohmann::ordered_json to_json() const;
    // The queued text of to_json(), written straight from the members.
    std::string to_json_text() const;
};

} // namespace brewnest
