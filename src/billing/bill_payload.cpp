#include "billing/bill_payload.h"

#include "core/json_text.h"

namespace brewnest {

namespace {

using Json = nlohmann::ordered_json;

// Members go in in order without the by-name search of operator[]; the names are distinct.
Json object_of_size(std::size_t members)
{
    Json object = Json::object();
    object.get_ref<Json::object_t &>().reserve(members);
    return object;
}

void add_member(Json &object, const char *name, Json value)
{
    object.get_ref<Json::object_t &>().emplace_back(name, std::move(value));
}

void add_text_member(std::string &out, const char *name_and_colon, const std::string &value)
{
    out += name_and_colon;
    append_json_string(out, value);
}

} // namespace

Json BillPayload::to_json() const
{
    Json lines = Json::array();
    lines.get_ref<Json::array_t &>().reserve(items.size());
    for (const BillPayloadItem &item : items) {
        Json line = object_of_size(5);
        add_member(line, "item_id", item.item_id ? Json(*item.item_id) : Json());
        add_member(line, "item_name", item.item_name);
        add_member(line, "qty", item.qty);
        add_member(line, "unit_price", item.unit_price);
        add_member(line, "subtotal", item.subtotal);
        lines.get_ref<Json::array_t &>().push_back(std::move(line));
    }
    Json payload = object_of_size(11);
    add_member(payload, "local_id", local_id);
    add_member(payload, "bill_number", bill_number);
    add_member(payload, "total", total);
    add_member(payload, "discount", discount);
    add_member(payload, "tax", tax);
    add_member(payload, "payment_mode", payment_mode);
    add_member(payload, "created_at", created_at);
    add_member(payload, "items", std::move(lines));
    add_member(payload, "list_total", list_total);
    add_member(payload, "created_by", created_by);
    if (!counter_code.empty())
        add_member(payload, "counter_code", counter_code);
    return payload;
}

std::string BillPayload::to_json_text() const
{
    std::string out;
    out.reserve(320 + 128 * items.size());
    add_text_member(out, "{\"local_id\": ", local_id);
    add_text_member(out, ", \"bill_number\": ", bill_number);
    add_text_member(out, ", \"total\": ", total);
    add_text_member(out, ", \"discount\": ", discount);
    add_text_member(out, ", \"tax\": ", tax);
    add_text_member(out, ", \"payment_mode\": ", payment_mode);
    add_text_member(out, ", \"created_at\": ", created_at);
    out += ", \"items\": [";
    bool first = true;
    for (const BillPayloadItem &item : items) {
        out += first ? "{\"item_id\": " : ", {\"item_id\": ";
        first = false;
        if (item.item_id)
            append_json_string(out, *item.item_id);
        else
            out += "null";
        add_text_member(out, ", \"item_name\": ", item.item_name);
        out += ", \"qty\": ";
        out += std::to_string(item.qty);
        add_text_member(out, ", \"unit_price\": ", item.unit_price);
        add_text_member(out, ", \"subtotal\": ", item.subtotal);
        out += '}';
    }
    out += ']';
    add_text_member(out, ", \"list_total\": ", list_total);
    add_text_member(out, ", \"created_by\": ", created_by);
    if (!counter_code.empty())
        add_text_member(out, ", \"counter_code\": ", counter_code);
    out += '}';
    return out;
}

} // namespace brewnest
