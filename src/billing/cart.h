#pragma once
// The order being rung up: its lines in the order first added, and the discount. Also
// used to rebuild a stored bill's lines for reprinting and corrections.

#include "core/decimal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brewnest {

struct CartLine {
    CartLine(std::optional<std::string> item_id, std::string item_name, Decimal unit_price,
        std::int64_t qty = 1, std::optional<Decimal> gst_rate = std::nullopt);

    std::optional<std::string> item_id; // none or empty: not tied to a menu item
    std::string item_name;
    Decimal unit_price; // tax included, exactly as given
    std::int64_t qty = 1; // the same 64-bit quantity as stored lines and corrections
    std::optional<Decimal> gst_rate; // none: the shop default applies

    // unit_price × qty, two decimals.
    Decimal subtotal() const;
};

class Cart {
public:
    std::vector<CartLine> lines;
    Decimal discount;

    // Adds units to the first matching line (same non-empty id; or, for an item without
    // an id, same name and equal price), else appends a new line.
    void add(const std::optional<std::string> &item_id, const std::string &name, const Decimal &price,
        std::int64_t qty = 1, const std::optional<Decimal> &gst_rate = std::nullopt);
    // A quantity of 0 or less removes the line; an index outside the list does nothing.
    void set_qty(int index, std::int64_t qty);
    void remove(int index);
    // Removes all lines and sets the discount back to 0.
    void clear();

    // Sum of the line subtotals; the plain 0 for an empty cart.
    Decimal subtotal() const;
    // subtotal − discount when that is above 0, else the plain 0.
    Decimal total() const;
};

} // namespace brewnest
