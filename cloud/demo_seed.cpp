/*
 * Fills an empty store with a demo shop, its staff, receipt settings and menu. It first asks the
 * store whether there is a shop, then hashes the password, and last makes the inserts in a single
 * write call, the shop before the rows that carry its id.
 */
#include "demo_seed.h"

#include "access.h"
#include "accounts.h"
#include "core/ids.h"
#include "credentials.h"
#include "db/demo_menu.h"

#include "sql.h"

namespace brewnest::cloud {

namespace {

void seed_menu(Database &db)
{
    for (const DemoCategory &category : demo_menu()) {
        // Made here rather than by the database, because the items below need it as their
        // category_id.
        const std::string category_id = new_uuid();
        execute(db, "INSERT INTO categories (shop_id, id, name, sort_order) VALUES (?, ?, ?, ?)",
            DEMO_SHOP_ID, category_id, category.name, category.sort_order);
        for (const DemoItem &item : category.items) {
            execute(db,
                "INSERT INTO items (shop_id, id, category_id, name, price, created_at) VALUES (?, ?, ?, ?, "
                "?, ?)",
                DEMO_SHOP_ID, new_uuid(), category_id, item.name, item.price, iso_now());
        }
    }
}

} // namespace

bool seed_demo_if_empty(CloudStore &store, const std::string &password)
{
    const bool empty = store.read([](Database &db) {
        // Counts shops of any id, so a store with just one real shop is left alone.
        Rows count = query(db, "SELECT COUNT(*) FROM shops");
        return count.executeStep() && count.getColumn(0).getInt() == 0;
    });
    if (!empty)
        return false;
    // Hashed once and before the write, so the slow hash does not run inside the write callback;
    // the three staff accounts share the result.
    const std::string hash = hash_password(password);
    store.write([&](Database &db) {
        insert_shop(db, DEMO_SHOP_ID, "Demo Tea Shop", DEFAULT_TIMEZONE, new_uuid());
        insert_staff(db, DEMO_SHOP_ID, "9876543210", hash, "owner");
        insert_staff(db, DEMO_SHOP_ID, "9876500001", hash, "manager");
        insert_staff(db, DEMO_SHOP_ID, "9876500002", hash, "cashier");
        // An UPDATE creates no row, so the shop's receipt settings must exist by now. The id is
        // spelled out in the SQL and has to stay equal to DEMO_SHOP_ID.
        execute(db,
            "UPDATE receipt_settings SET receipt_template = 'gst_cgst_sgst', gst_rate = '5' "
            "WHERE shop_id = 'DEMO01'");
        seed_menu(db);
    });
    return true;
}

} // namespace brewnest::cloud
