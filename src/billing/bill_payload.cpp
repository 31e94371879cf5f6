/*
 * Turns a bill into its upload object, either as an ordered JSON tree or straight as text.
 * write_bill and write_item fix the member names and their order once, as templates over a writer,
 * and both writers offer the same text, number and list calls. TreeWriter collects members in a
 * JSON object, while TextWriter appends to a string it borrows. For the items, list() makes a new
 * writer per item and hands it back to write_item.
 */
#include "billing/bill_payload.h"

#include "core/json_text.h"

#include <string_view>
#include <utility>

namespace brewnest {

namespace {

using Json = nlohmann::ordered_json;

// The members in their order, once for both forms of the upload.
template <typename Writer> void write_item(const BillPayloadItem &item, Writer &out)
{
    out.text("item_id", item.item_id);
    out.text("item_name", item.item_name);
    out.number("qty", item.qty);
    out.text("unit_price", item.unit_price);
    out.text("subtotal", item.subtotal);
}

template <typename Writer> void write_bill(const BillPayload &bill, Writer &out)
{
    out.text("local_id", bill.local_id);
    out.text("bill_number", bill.bill_number);
    out.text("total", bill.total);
    out.text("discount", bill.discount);
    out.text("tax", bill.tax);
    out.text("payment_mode", bill.payment_mode);
    out.text("created_at", bill.created_at);
    out.list("items", bill.items);
    out.text("list_total", bill.list_total);
    out.text("created_by", bill.created_by);
    if (!bill.counter_code.empty())
        out.text("counter_code", bill.counter_code);
}

// Members go in in order without the by-name search of operator[]; the names are distinct.
class TreeWriter {
public:
    explicit TreeWriter(std::size_t members) { object_.get_ref<Json::object_t &>().reserve(members); }
    void text(const char *name, const std::string &value) { add(name, value); }
    void text(const char *name, const std::optional<std::string> &value)
    {
        // No value becomes a JSON null, so the member is still present in the object.
        add(name, value ? Json(*value) : Json());
    }
    void number(const char *name, long long value) { add(name, value); }
    void list(const char *name, const std::vector<BillPayloadItem> &items)
    {
        Json lines = Json::array();
        lines.get_ref<Json::array_t &>().reserve(items.size());
        for (const BillPayloadItem &item : items) {
            TreeWriter line(5);
            write_item(item, line);
            lines.get_ref<Json::array_t &>().push_back(std::move(line.object_));
        }
        add(name, std::move(lines));
    }
    // Moves the object out, so it is the last call on a writer.
    Json take() { return std::move(object_); }

private:
    void add(const char *name, Json value)
    {
        object_.get_ref<Json::object_t &>().emplace_back(name, std::move(value));
    }

    Json object_ = Json::object();
};

// The text that to_json_text(tree) gives, written without the tree.
class TextWriter {
public:
    // Opens the object at once. The caller ends it with close(), since no destructor does, and the
    // string must outlive the writer.
    explicit TextWriter(std::string &out)
        : out_(out)
    {
        out_ += '{';
    }
    void text(const char *name, const std::string &value)
    {
        open(name);
        append_json_string(out_, value);
    }
    void text(const char *name, const std::optional<std::string> &value)
    {
        if (value) {
            text(name, *value);
        } else {
            open(name);
            out_ += "null";
        }
    }
    void number(const char *name, long long value)
    {
        open(name);
        out_ += std::to_string(value);
    }
    void list(const char *name, const std::vector<BillPayloadItem> &items)
    {
        open(name);
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                out_ += ", ";
            // The line's writer appends to the same string but has a first_ of its own, so no item
            // begins with a comma.
            TextWriter line(out_);
            write_item(items[i], line);
            line.close();
        }
        out_ += ']';
    }
    void close() { out_ += '}'; }

private:
    // Member names are plain ASCII: they need no escaping.
    void open(std::string_view name)
    {
        // The first name gets just its quote, later ones a comma and a space before it, as in
        // {"qty": 2, "unit_price": "10.00"}. The lengths 1 and 3 must match the two literals.
        out_.append(first_ ? "\"" : ", \"", first_ ? 1 : 3);
        first_ = false;
        out_.append(name);
        out_.append("\": ", 3);
    }

    std::string &out_;
    bool first_ = true;
};

} // namespace

Json BillPayload::to_json() const
{
    // Ten members are fixed and counter_code may be the eleventh. The number only sizes the
    // reserve.
    TreeWriter out(11);
    write_bill(*this, out);
    return out.take();
}

std::string BillPayload::to_json_text() const
{
    std::string text;
    // An estimate to save reallocations: 2 items reserve 320 + 256 = 576 bytes, and longer text
    // still grows.
    text.reserve(320 + 128 * items.size());
    TextWriter out(text);
    write_bill(*this, out);
    out.close();
    return text;
}

} // namespace brewnest
