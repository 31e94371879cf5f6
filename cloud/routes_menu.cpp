// The shop menu: download, and single items added, changed and removed by the POS.

#include "core/ids.h"
#include "exchange.h"
#include "menu_version.h"
#include "receipt_settings.h"

#include "sql.h"

#include <filesystem>

namespace brewnest::cloud {

namespace {

// The groups are what ex.param() counts: 1 is the shop, and ONE_ITEM adds 2 for the item. ONE_ITEM
// is built from ITEMS and must stay below it.
const std::string ITEMS = "/api/v1/shops/([^/]+)/menu/items";
const std::string ONE_ITEM = ITEMS + "/([^/]+)";
// Stands in answers for a NULL category_id; no category row is stored for it.
const char *UNCATEGORIZED = "uncategorized";

// The cast is needed because std::isalnum is undefined for negative values, which a plain char
// holds for non-ASCII bytes on many platforms. "tea-1_b" passes, "tea 1" and "tea/1" do not; a
// slash would also break the item's path.
bool is_client_id(const std::string &id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

// Reads the current row by column name, so the query must select id, name, price and photo_file
// and have stepped onto a row. `is_active` is constant because a removed item is deleted, not
// marked.
json item_object(Rows &q)
{
    return { { "id", q.getColumn("id").getString() }, { "name", q.getColumn("name").getString() },
        { "price", q.getColumn("price").getString() }, { "is_active", true },
        { "has_image", !q.getColumn("photo_file").isNull() } };
}

// Meant to run inside a single read, so that the version and the lists come from the same state. A
// version newer than its items would make a counter believe it is up to date.
json menu(Database &db, const std::string &shop_id)
{
    Rows shop = query(db, "SELECT name, menu_version FROM shops WHERE id = ?", shop_id);
    shop.executeStep();
    json answer = { { "shop_id", shop_id }, { "shop_name", shop.getColumn(0).getString() },
        { "version", shop.getColumn(1).getInt64() }, { "receipt", receipt_settings(db, shop_id) },
        { "categories", json::array() } };
    json &categories = answer["categories"];

    Rows cats = query(db,
        "SELECT id, name, sort_order FROM categories WHERE shop_id = ? ORDER BY sort_order, name", shop_id);
    // Starting at -1 gives the uncategorized group position 0 in a shop without categories.
    // Otherwise it follows the last one, as rows come by sort_order: after 4 it gets 5.
    int last_order = -1;
    while (cats.executeStep()) {
        last_order = cats.getColumn(2).getInt();
        categories.push_back(
            { { "id", cats.getColumn(0).getString() }, { "name", cats.getColumn(1).getString() },
                { "sort_order", last_order }, { "items", json::array() } });
    }
    json uncategorized = { { "id", UNCATEGORIZED }, { "name", "Uncategorized" },
        { "sort_order", last_order + 1 }, { "items", json::array() } };

    Rows items = query(db,
        "SELECT id, category_id, name, price, photo_file FROM items WHERE shop_id = ? ORDER BY name, id",
        shop_id);
    while (items.executeStep()) {
        // The default also catches an item whose category_id matches no category, so it still
        // shows up in the menu. The pointer into `categories` holds because that list does not
        // grow during the loop.
        json *target = &uncategorized;
        if (!items.getColumn("category_id").isNull()) {
            const std::string category = items.getColumn("category_id").getString();
            for (json &c : categories)
                if (c["id"] == category)
                    target = &c;
        }
        (*target)["items"].push_back(item_object(items));
    }
    // Added only when it has items, and last, in keeping with its sort_order.
    if (!uncategorized["items"].empty())
        categories.push_back(std::move(uncategorized));
    return answer;
}

// The id of the category of that exact name, made when missing; NULL (none) for an empty name.
std::optional<std::string> category_for(Database &db, const std::string &shop_id, const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    Rows find = query(db, "SELECT id FROM categories WHERE shop_id = ? AND name = ?", shop_id, name);
    if (find.executeStep())
        return find.getColumn(0).getString();
    const std::string id = new_uuid();
    // A new category goes to the end: with a highest sort_order of 4 it gets 5. In a shop with
    // none MAX is NULL, COALESCE makes it -1, and the first category gets 0.
    execute(db,
        "INSERT INTO categories (shop_id, id, name, sort_order) VALUES (?, ?, ?, "
        "(SELECT COALESCE(MAX(sort_order), -1) + 1 FROM categories WHERE shop_id = ?))",
        shop_id, id, name, shop_id);
    return id;
}

// Must run after the item's row was changed or deleted, since until then the old category still
// counts as used. It would likewise remove a category just made by category_for that no item
// points to yet.
void drop_empty_categories(Database &db, const std::string &shop_id)
{
    // The IS NOT NULL is essential: with a NULL among its values NOT IN is never true, so a single
    // uncategorized item would stop every deletion.
    execute(db,
        "DELETE FROM categories WHERE shop_id = ? AND id NOT IN "
        "(SELECT category_id FROM items WHERE shop_id = ? AND category_id IS NOT NULL)",
        shop_id, shop_id);
}

// Reads the item back for the answer, and serves update_item as the check that it exists.
json stored_item(Database &db, const std::string &shop_id, const std::string &item_id)
{
    Rows q
        = query(db, "SELECT id, category_id, name, price, photo_file FROM items WHERE shop_id = ? AND id = ?",
            shop_id, item_id);
    if (!q.executeStep())
        throw Refusal(404, "Item not found");
    json item = item_object(q);
    item["category_id"] = q.getColumn("category_id").isNull() ? json(UNCATEGORIZED)
                                                              : json(q.getColumn("category_id").getString());
    return item;
}

struct ItemFields {
    std::optional<std::string> name, price, category_name;
};

// `required` separates creating from changing. The category is optional in both and may be empty,
// which category_for takes as no category. Prices are kept as the decimal's text, never as
// floating point.
ItemFields read_item_fields(const BodyObject &body, bool required)
{
    ItemFields fields;
    const TextRule name_rule { 1, 120, true, true };
    fields.name = required ? body.text("name", name_rule) : body.optional_text("name", name_rule);
    const auto price = required ? body.amount("price") : body.optional_amount("price");
    if (price)
        fields.price = price->to_string();
    fields.category_name = body.optional_text("category_name", { 0, 60, true, true });
    return fields;
}

void get_menu(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::MenuRead);
    ex.reply(200, ex.store.read([&](Database &db) { return menu(db, shop_id); }));
}

void create_item(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::MenuWrite);
    RequestBody body = ex.body();
    const auto id = body.root().text("id", { 1, 64, true });
    // When text() gave none it has already recorded its error, so the pattern is tested only on an
    // id that was read.
    if (id && !is_client_id(*id))
        body.root().add_error(
            body.root().loc_of("id"), "string_pattern_mismatch", "Use letters, digits, '-' and '_' only");
    const ItemFields fields = read_item_fields(body.root(), true);
    body.finish();

    ex.reply(201, ex.store.write([&](Database &db) {
        // Checked before category_for runs, so a duplicate id is answered with 409 before a
        // category is made for it.
        if (query(db, "SELECT 1 FROM items WHERE shop_id = ? AND id = ?", shop_id, *id).executeStep())
            throw Refusal(409, "An item with this id already exists");
        execute(db,
            "INSERT INTO items (shop_id, id, category_id, name, price, created_at) VALUES (?, ?, ?, ?, ?, ?)",
            shop_id, *id, category_for(db, shop_id, fields.category_name.value_or("")), *fields.name,
            *fields.price, iso_now());
        // Belongs in the same write as the change. A menu change without it would go unnoticed by
        // counters that compare versions.
        menu_changed(db, shop_id);
        return stored_item(db, shop_id, *id);
    }));
}

// A name or price that is missing or null stays as it is. For category_name, missing or null keeps
// the category, "" takes the item out of its category, and a name moves it there, making the
// category if needed. A body without any of them still moves the menu version on.
void update_item(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string item_id = ex.param(2);
    ex.require(shop_id, Permission::MenuWrite);
    RequestBody body = ex.body();
    const ItemFields fields = read_item_fields(body.root(), false);
    const bool category_given = body.root().has("category_name");
    body.finish();

    ex.reply(200, ex.store.write([&](Database &db) {
        // Called only for its 404; the result is dropped.
        stored_item(db, shop_id, item_id);
        const std::optional<std::string> category
            = category_given ? category_for(db, shop_id, fields.category_name.value_or("")) : std::nullopt;
        // COALESCE is enough for name and price, where NULL can only mean "not given". The
        // category needs its own flag, because there NULL is also a real new value.
        execute(db,
            "UPDATE items SET name = COALESCE(?, name), price = COALESCE(?, price), "
            "category_id = CASE WHEN ? THEN ? ELSE category_id END WHERE shop_id = ? AND id = ?",
            fields.name, fields.price, category_given ? 1 : 0, category, shop_id, item_id);
        drop_empty_categories(db, shop_id);
        menu_changed(db, shop_id);
        return stored_item(db, shop_id, item_id);
    }));
}

void delete_item(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string item_id = ex.param(2);
    ex.require(shop_id, Permission::MenuWrite);
    // The photo's file name has to be read before the row is deleted, as it is stored only there,
    // and is handed out of the write for the step below.
    const std::optional<std::string> photo = ex.store.write([&](Database &db) -> std::optional<std::string> {
        Rows q = query(db, "SELECT photo_file FROM items WHERE shop_id = ? AND id = ?", shop_id, item_id);
        if (!q.executeStep())
            throw Refusal(404, "Item not found");
        std::optional<std::string> file;
        if (!q.getColumn(0).isNull())
            file = q.getColumn(0).getString();
        execute(db, "DELETE FROM items WHERE shop_id = ? AND id = ?", shop_id, item_id);
        drop_empty_categories(db, shop_id);
        menu_changed(db, shop_id);
        return file;
    });
    // The file goes only after the write has succeeded; a failed write thus never leaves an item
    // whose photo is gone. The error is ignored since the item is already deleted, and a file left
    // over or already missing should not fail the answer.
    if (photo) {
        std::error_code ignored;
        std::filesystem::remove(ex.store.photo_dir() / *photo, ignored);
    }
    ex.reply(200, { { "id", item_id }, { "deleted", true } });
}

} // namespace

// Paths are patterns; the handlers rely on their groups, so a group added in front would shift
// every ex.param() index.
void add_menu_routes(Router &router)
{
    router.get("/api/v1/shops/([^/]+)/menu", get_menu);
    router.post(ITEMS, create_item);
    router.patch(ONE_ITEM, update_item);
    router.del(ONE_ITEM, delete_item);
}

} // namespace brewnest::cloud
