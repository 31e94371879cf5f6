/*
 * Keeps the lines of an order and works out its money. add() merges or appends, set_qty() and
 * remove() address lines by position, and total() builds on subtotal(), which sums the line
 * amounts already rounded to two decimals. Nothing is cached, so a change to the public lines or
 * discount shows in the next call.
 */
#include "billing/cart.h"

#include <utility>

namespace brewnest {

namespace {

bool has_id(const std::optional<std::string> &id)
{
    return id && !id->empty();
}

} // namespace

CartLine::CartLine(std::optional<std::string> item_id, std::string item_name, Decimal unit_price,
    std::int64_t qty, std::optional<Decimal> gst_rate)
    : item_id(std::move(item_id))
    , item_name(std::move(item_name))
    , unit_price(std::move(unit_price))
    , qty(qty)
    , gst_rate(std::move(gst_rate))
{
}

Decimal CartLine::subtotal() const
{
    return (unit_price * Decimal(qty)).quantize(2);
}

void Cart::add(const std::optional<std::string> &item_id, const std::string &name, const Decimal &price,
    std::int64_t qty, const std::optional<Decimal> &gst_rate)
{
    for (CartLine &line : lines) {
        const bool same_item = has_id(line.item_id) && has_id(item_id) && *line.item_id == *item_id;
        // Only an item without an id merges by name and price, whatever id the line has.
        const bool same_unnamed = !has_id(item_id) && line.item_name == name && line.unit_price == price;
        // The line keeps its own name, price and rate; just the quantity grows, and the search
        // ends at the first match.
        if (same_item || same_unnamed) {
            line.qty += qty;
            return;
        }
    }
    lines.emplace_back(item_id, name, price, qty, gst_rate);
}

void Cart::set_qty(int index, std::int64_t qty)
{
    if (index < 0 || index >= static_cast<int>(lines.size()))
        return;
    // Erasing moves later lines down by one, so positions a caller holds past this one shift.
    if (qty <= 0)
        lines.erase(lines.begin() + index);
    else
        lines[static_cast<std::size_t>(index)].qty = qty;
}

void Cart::remove(int index)
{
    if (index < 0 || index >= static_cast<int>(lines.size()))
        return;
    lines.erase(lines.begin() + index);
}

void Cart::clear()
{
    lines.clear();
    discount = Decimal();
}

Decimal Cart::subtotal() const
{
    Decimal sum;
    for (const CartLine &line : lines)
        sum += line.subtotal();
    return sum;
}

Decimal Cart::total() const
{
    // A discount above the subtotal stops at 0: 80 − 100 gives 0, not −20.
    const Decimal rest = subtotal() - discount;
    return rest > Decimal() ? rest : Decimal();
}

} // namespace brewnest
