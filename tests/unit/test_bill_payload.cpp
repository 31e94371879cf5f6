/*
 * Checks the upload form of a bill in two ways. A tree built member by member from the bill's own
 * fields serves as the reference, and both the bill's tree and its directly written text must
 * match it for a table of difficult strings. One literal text is pinned as well, so an error
 * shared by the writer and the reference would still show.
 */
#include "billing/bill_payload.h"
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <vector>

using brewnest::BillPayload;
using Json = nlohmann::ordered_json;

namespace {

// The three lines carry a filled, a missing and an empty item id, and the last has a negative
// quantity.
BillPayload sale(const std::string &name, const std::string &cashier, const std::string &counter_code)
{
    BillPayload bill;
    bill.local_id = "0b7c6e2a-3f59-4d0e-9a61-5c2f8e7d1a40";
    // An empty code gives "T-0001", while "B2" gives "B2-0001".
    bill.bill_number = counter_code.empty() ? "T-0001" : counter_code + "-0001";
    bill.total = "44.00";
    bill.discount = "0";
    bill.tax = "2.10";
    bill.payment_mode = "cash";
    bill.created_at = "2024-05-01T10:20:30.123000+00:00";
    bill.add_item(std::string("i-tea"), name, 2, "12", "24.00");
    bill.add_item(std::nullopt, "LASSI", 1, "20", "20.00");
    bill.add_item(std::string(), "BUN", -1, "5.5", "-5.50");
    bill.list_total = "44.00";
    bill.created_by = cashier;
    bill.counter_code = counter_code;
    return bill;
}

// The tree as members are set one by one, in the order of the upload.
Json reference_tree(const BillPayload &bill)
{
    Json payload;
    payload["local_id"] = bill.local_id;
    payload["bill_number"] = bill.bill_number;
    payload["total"] = bill.total;
    payload["discount"] = bill.discount;
    payload["tax"] = bill.tax;
    payload["payment_mode"] = bill.payment_mode;
    payload["created_at"] = bill.created_at;
    payload["items"] = Json::array();
    for (const auto &item : bill.items) {
        Json line;
        // Presence decides here, not emptiness: an absent id becomes null, a held empty string
        // stays "".
        line["item_id"] = item.item_id ? Json(*item.item_id) : Json();
        line["item_name"] = item.item_name;
        line["qty"] = item.qty;
        line["unit_price"] = item.unit_price;
        line["subtotal"] = item.subtotal;
        payload["items"].push_back(line);
    }
    payload["list_total"] = bill.list_total;
    payload["created_by"] = bill.created_by;
    // Without a code the member is left out altogether, not written as an empty string.
    if (!bill.counter_code.empty())
        payload["counter_code"] = bill.counter_code;
    return payload;
}

struct TextCase {
    const char *what;
    std::string name;
    std::string cashier;
    std::string counter_code;
};

TEST(BillPayloadText, DirectTextIsTheTextOfTheTree)
{
    // The last case gives explicit lengths: 13 bytes end after the first two bytes of a three-byte
    // UTF-8 sequence, and the cashier is a lone lead byte.
    const std::vector<TextCase> cases = {
        { "plain ASCII", "SMALL TEA", "ravi", "" },
        { "counter code", "SMALL TEA", "", "B2" },
        { "rupee sign and Devanagari", "₹ चाय", "आशा", "" },
        { "beyond U+FFFF", "tea 🍵", "ravi", "A" },
        { "quotes, backslash, controls and DEL", "a\"b\\c\b\f\n\r\t\x01\x1f\x7f/", "r\"avi", "" },
        { "invalid UTF-8", std::string("bad \xff\xfe tea \xe2\x82", 13), std::string("\xc3", 1), "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const BillPayload bill = sale(c.name, c.cashier, c.counter_code);
        EXPECT_EQ(bill.to_json(), reference_tree(bill));
        EXPECT_EQ(bill.to_json_text(), brewnest::to_json_text(reference_tree(bill)));
    }
}

TEST(BillPayloadText, NoLinesAndTheWrittenForm)
{
    BillPayload bill = sale("SMALL TEA", "ravi", "A");
    // The totals are stored text, so clearing the lines leaves "44.00" in place and only empties
    // the array.
    bill.items.clear();
    EXPECT_EQ(bill.to_json_text(),
        R"({"local_id": "0b7c6e2a-3f59-4d0e-9a61-5c2f8e7d1a40", "bill_number": "A-0001", "total": "44.00", )"
        R"("discount": "0", "tax": "2.10", "payment_mode": "cash", "created_at": )"
        R"("2024-05-01T10:20:30.123000+00:00", "items": [], "list_total": "44.00", "created_by": "ravi", )"
        R"("counter_code": "A"})");
    EXPECT_EQ(bill.to_json(), reference_tree(bill));
}

} // namespace
