#pragma once
// The bill upload object, written by a sale and rebuilt by a correction: members in the
// order of the queued JSON text.

#include <nlohmann/json.hpp>

#include <string>

namespace brewnest {

struct BillPayload {
    std::string local_id;
    std::string bill_number;
    std::string total;
    std::string discount;
    std::string tax;
    std::string payment_mode;
    std::string created_at;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    std::string list_total;
    std::string created_by;
    std::string counter_code; // sent only when set, so one-counter uploads keep their text

    // `item_id` is a string, or null for a sale's line without one.
    void add_item(nlohmann::ordered_json item_id, const std::string &item_name, long long qty,
        const std::string &unit_price, const std::string &subtotal)
    {
        nlohmann::ordered_json item;
        item["item_id"] = std::move(item_id);
        item["item_name"] = item_name;
        item["qty"] = qty;
        item["unit_price"] = unit_price;
        item["subtotal"] = subtotal;
        items.push_back(std::move(item));
    }

    nlohmann::ordered_json to_json() const
    {
        nlohmann::ordered_json payload;
        payload["local_id"] = local_id;
        payload["bill_number"] = bill_number;
        payload["total"] = total;
        payload["discount"] = discount;
        payload["tax"] = tax;
        payload["payment_mode"] = payment_mode;
        payload["created_at"] = created_at;
        payload["items"] = items;
        payload["list_total"] = list_total;
        payload["created_by"] = created_by;
        if (!counter_code.empty())
            payload["counter_code"] = counter_code;
        return payload;
    }
};

} // namespace brewnest
