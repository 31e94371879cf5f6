#include "demo_seed.h"

#include "access.h"
#include "accounts.h"
#include "core/ids.h"
#include "credentials.h"
#include "db/demo_menu.h"

#include <SQLiteCpp/Statement.h>

namespace brewnest::cloud {

namespace {

void seed_menu(SQLite::Database &db)
{
    for (const DemoCategory &category : demo_menu()) {
        const std::string category_id = new_uuid();
        SQLite::Statement cat(db, "INSERT INTO categories (shop_id, id, name, sort_order) VALUES (?, ?, ?, ?)");
        cat.bind(1, DEMO_SHOP_ID);
        cat.bind(2, category_id);
        cat.bind(3, category.name);
        cat.bind(4, category.sort_order);
        cat.exec();
        for (const DemoItem &item : category.items) {
            SQLite::Statement insert(db, "INSERT INTO items (shop_id, id, category_id, name, price, created_at) "
                                         "VALUES (?, ?, ?, ?, ?, ?)");
            insert.bind(1, DEMO_SHOP_ID);
            insert.bind(2, new_uuid());
            insert.bind(3, category_id);
            insert.bind(4, item.name);
            insert.bind(5, item.price);
            insert.bind(6, iso_now());
            insert.exec();
        }
    }
}

} // namespace

bool seed_demo_if_empty(CloudStore &store, const std::string &password)
{
    const bool empty = store.read([](SQLite::Database &db) { return !db.execAndGet("SELECT COUNT(*) FROM shops").getInt(); });
    if (!empty)
        return false;
    const std::string hash = hash_password(password);
    store.write([&](SQLite::Database &db) {
        insert_shop(db, DEMO_SHOP_ID, "Demo Tea Shop", DEFAULT_TIMEZONE, new_uuid());
        insert_staff(db, DEMO_SHOP_ID, "9876543210", hash, "owner");
        insert_staff(db, DEMO_SHOP_ID, "9876500001", hash, "manager");
        insert_staff(db, DEMO_SHOP_ID, "9876500002", hash, "cashier");
        db.exec("UPDATE receipt_settings SET receipt_template = 'gst_cgst_sgst', gst_rate = '5' "
                "WHERE shop_id = 'DEMO01'");
        seed_menu(db);
    });
    return true;
}

} // namespace brewnest::cloud
