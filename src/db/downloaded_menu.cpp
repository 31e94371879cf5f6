/*
 * Turns the service's category list into plain structs, checking each member as it is read.
 * Categories are walked in order, and their items go through read_item, which shares the small
 * member readers with the category level. A `where` text is passed along to name the offending
 * spot. The first bad member throws through refuse, so the caller gets a complete list or none.
 */
#include "db/downloaded_menu.h"

#include "core/amount_rule.h"
#include "core/errors.h"

namespace brewnest {

namespace {

using Json = nlohmann::ordered_json;

// Being noreturn lets id_member end on this call without returning a value.
[[noreturn]] void refuse(const std::string &where, const std::string &why)
{
    throw UserError("Menu from the service not applied: " + where + " " + why);
}

// Missing and null both come back as nullptr, so callers handle one case. The pointer refers into
// `object` and must not outlive it.
const Json *member(const Json &object, const char *name)
{
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string id_member(const Json &object, const std::string &where)
{
    const Json *value = member(object, "id");
    if (value && value->is_string() && !value->get_ref<const std::string &>().empty())
        return value->get<std::string>();
    // A whole number becomes its decimal text, so 7 and "7" give the same id; 7.5 and an empty
    // string fall through to the refusal.
    if (value && (value->is_number_integer() || value->is_number_unsigned()))
        return value->dump();
    refuse(where, "has no id");
}

std::string name_member(const Json &object, const std::string &where)
{
    const Json *value = member(object, "name");
    if (!value || !value->is_string())
        refuse(where, "has no name");
    return value->get<std::string>();
}

bool flag_member(const Json &object, const char *name, bool missing, const std::string &where)
{
    const Json *value = member(object, name);
    if (!value)
        return missing;
    if (!value->is_boolean())
        refuse(where, std::string(name) + " must be true or false");
    return value->get<bool>();
}

const Json *list_member(const Json &object, const char *name, const std::string &where)
{
    const Json *value = member(object, name);
    if (value && !value->is_array())
        refuse(where, std::string(name) + " must be a list");
    return value;
}

DownloadedItem read_item(const Json &object, const std::string &where)
{
    if (!object.is_object())
        refuse(where, "is not an object");
    DownloadedItem item;
    item.id = id_member(object, where);
    item.name = name_member(object, where);
    const std::string named = where + " (" + item.name + ")";
    const Json *price = member(object, "price");
    if (!price)
        refuse(named, "has no price");
    // The check is told only the member's name, so its message is caught and thrown again with the
    // item's place in front.
    try {
        require_amount(*price, "price");
    } catch (const UserError &error) {
        refuse(named, error.what());
    }
    // The string "12.50" keeps its spelling, while the number 12.50 is written out as 12.5.
    item.price = price->is_string() ? price->get<std::string>() : price->dump();
    item.is_active = flag_member(object, "is_active", true, named);
    item.has_image = flag_member(object, "has_image", false, named);
    return item;
}

} // namespace

std::vector<DownloadedCategory> read_downloaded_menu(const Json &categories)
{
    std::vector<DownloadedCategory> menu;
    if (categories.is_null())
        return menu;
    if (!categories.is_array())
        refuse("the category list", "is not a list");
    for (std::size_t c = 0; c < categories.size(); ++c) {
        const Json &object = categories[c];
        // Counted from 1 for the reader, and the name is added once read: "category 1 (Tea)".
        std::string where = "category " + std::to_string(c + 1);
        if (!object.is_object())
            refuse(where, "is not an object");
        DownloadedCategory category;
        category.id = id_member(object, where);
        category.name = name_member(object, where);
        where += " (" + category.name + ")";
        if (const Json *order = member(object, "sort_order")) {
            // 1.0 is refused too, since it parses as a floating-point number.
            if (!order->is_number_integer())
                refuse(where, "sort_order must be a whole number");
            category.sort_order = order->get<std::int64_t>();
        }
        if (const Json *items = list_member(object, "items", where)) {
            for (std::size_t i = 0; i < items->size(); ++i)
                category.items.push_back(
                    read_item((*items)[i], "item " + std::to_string(i + 1) + " of " + where));
        }
        menu.push_back(std::move(category));
    }
    return menu;
}

} // namespace brewnest
