// Branches: an owner opens another shop under the same ownership.

#include "accounts.h"
#include "exchange.h"

#include "sql.h"

namespace brewnest::cloud {

namespace {

void create_branch(Exchange &ex)
{
    const Caller &caller = ex.caller();
    ex.require(caller.shop_id, Permission::BranchCreate);
    RequestBody body = ex.body();
    const auto shop_name = body.root().text("shop_name", { 1, 120, true, true });
    body.finish();

    json answer = ex.store.write([&](Database &db) {
        Rows home = query(db,
            "SELECT sh.timezone, s.password_hash FROM staff s "
            "JOIN shops sh ON sh.id = s.shop_id WHERE s.id = ?",
            caller.staff_id);
        home.executeStep();
        const std::string timezone = home.getColumn(0).getString();
        const std::string shop_id = insert_shop(db, "", *shop_name, timezone, caller.owner_group);
        // The owner signs in to the branch with the same user name and password.
        insert_staff(db, shop_id, caller.username, home.getColumn(1).getString(), "owner");
        return json { { "shop_id", shop_id }, { "shop_name", *shop_name }, { "name", *shop_name },
            { "timezone", timezone } };
    });
    ex.reply(201, answer);
}

} // namespace

void add_shop_routes(Router &router)
{
    router.post("/api/v1/owner/shops", create_branch);
}

} // namespace brewnest::cloud
