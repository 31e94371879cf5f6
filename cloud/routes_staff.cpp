// Staff accounts of a shop: list, add, change role or password, remove.

#include "accounts.h"
#include "credentials.h"
#include "exchange.h"

#include "sql.h"

namespace brewnest::cloud {

namespace {

// Lets a shop's staff accounts be listed, added, changed and removed. Each handler checks the
// caller's permission for the shop in the path, and the changes run inside a single write.
// Updating and removing first look the member up within that shop, which both yields the 404 and
// shows whether an owner is about to be lost. Sessions live in the tokens table and are cleared
// along with a password change or a removal.
const std::string STAFF = "/api/v1/owner/shops/([^/]+)/cashiers";
const std::string ONE_STAFF = STAFF + "/([^/]+)";

// Has three outcomes. A missing role gives empty text, which creation turns into "cashier" and an
// update takes as "leave it"; empty text sent by the client means "cashier"; an unknown role
// records an error.
std::string parse_role(const BodyObject &body, const std::optional<std::string> &text)
{
    if (!text)
        return {};
    std::string role = text->empty() ? "cashier" : staff_role(*text);
    if (role.empty())
        body.add_error(body.loc_of("role"), "enum", "Input should be 'cashier', 'manager' or 'owner'");
    return role;
}

// The staff member's current role in the shop; 404 when the shop has no such member.
std::string current_role(Database &db, const std::string &shop_id, const std::string &staff_id)
{
    // Matching on both ids ties the member to the shop. The later updates and deletes go by staff
    // id alone and depend on this check having run first.
    Rows q = query(db, "SELECT role FROM staff WHERE id = ? AND shop_id = ?", staff_id, shop_id);
    if (!q.executeStep())
        throw Refusal(404, "Staff member not found");
    return q.getColumn(0).getString();
}

// A shop must keep an owner who can manage it.
void keep_an_owner(Database &db, const std::string &shop_id, const std::string &staff_id)
{
    // Counts the other active owners, leaving out the member about to change. With owners A and B,
    // demoting A counts 1 and passes; with A alone the count is 0 and the change is refused.
    Rows q = query(db,
        "SELECT COUNT(*) FROM staff WHERE shop_id = ? AND role = 'owner' AND is_active = 1 AND id <> ?",
        shop_id, staff_id);
    // COUNT returns one row even when nothing matches, so the step needs no check.
    q.executeStep();
    if (q.getColumn(0).getInt() == 0)
        throw Refusal(409, "A shop needs at least one owner");
}

void list_staff(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::StaffList);
    ex.reply(200, ex.store.read([&](Database &db) {
        Rows q = query(db, "SELECT id FROM staff WHERE shop_id = ? ORDER BY created_at, username", shop_id);
        json list = json::array();
        while (q.executeStep())
            list.push_back(staff_record(db, q.getColumn(0).getString()));
        return list;
    }));
}

void create_staff(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string actor_role = ex.require(shop_id, Permission::StaffCreate);
    RequestBody body = ex.body();
    const auto username = body.root().text("username", { 1, 64, true });
    const auto password = body.root().text("password", { MIN_PASSWORD_LENGTH, MAX_PASSWORD_LENGTH, false });
    std::string role = parse_role(body.root(), body.root().optional_text("role", { 0, 32, true }));
    body.finish();
    if (role.empty())
        role = "cashier";
    // Tested after the default is filled in, so a manager who sends no role can still add a
    // cashier.
    if (actor_role != "owner" && role != "cashier")
        throw Refusal(403, "Managers can only add cashiers");

    // Hashing is slow by design, so it is done before the write begins and does not hold up the
    // database.
    const std::string hash = hash_password(*password);
    ex.reply(201, ex.store.write([&](Database &db) {
        return staff_record(db, insert_staff(db, shop_id, *username, hash, role));
    }));
}

void update_staff(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string staff_id = ex.param(2);
    ex.require(shop_id, Permission::StaffChange);
    RequestBody body = ex.body();
    const std::string role = parse_role(body.root(), body.root().optional_text("role", { 0, 32, true }));
    const auto password
        = body.root().optional_text("password", { MIN_PASSWORD_LENGTH, MAX_PASSWORD_LENGTH, false });
    body.finish();

    const std::optional<std::string> hash = password ? std::optional(hash_password(*password)) : std::nullopt;
    // The caller's own session is spared, so changing one's own password does not sign one out.
    // For another member this token matches none of their rows, and all their sessions end.
    const std::string keep_token = ex.caller().token_digest;
    ex.reply(200, ex.store.write([&](Database &db) {
        const std::string before = current_role(db, shop_id, staff_id);
        // An empty role means none was sent. Because the new role differs from the old, an owner
        // reaching this block is certain to lose that role, hence the check before the update.
        if (!role.empty() && role != before) {
            if (before == "owner")
                keep_an_owner(db, shop_id, staff_id);
            execute(db, "UPDATE staff SET role = ? WHERE id = ?", role, staff_id);
        }
        if (hash) {
            execute(db, "UPDATE staff SET password_hash = ? WHERE id = ?", *hash, staff_id);
            // A new password ends the member's other sessions.
            execute(db, "DELETE FROM tokens WHERE staff_id = ? AND token_hash <> ?", staff_id, keep_token);
        }
        return staff_record(db, staff_id);
    }));
}

void delete_staff(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string staff_id = ex.param(2);
    ex.require(shop_id, Permission::StaffChange);
    if (staff_id == ex.caller().staff_id)
        throw Refusal(409, "You cannot remove your own account");
    ex.store.write([&](Database &db) {
        // The lookup must come before the deletes: it refuses a member of another shop, and the
        // owner count needs the role while the row still exists.
        if (current_role(db, shop_id, staff_id) == "owner")
            keep_an_owner(db, shop_id, staff_id);
        // Clearing the tokens in the same write means a removed member keeps no session rows.
        execute(db, "DELETE FROM tokens WHERE staff_id = ?", staff_id);
        execute(db, "DELETE FROM staff WHERE id = ?", staff_id);
    });
    ex.reply(200, { { "id", staff_id }, { "deleted", true } });
}

} // namespace

// The list path carries one capture group and the member path two, matching the param() numbers
// the handlers use.
void add_staff_routes(Router &router)
{
    router.get(STAFF, list_staff);
    router.post(STAFF, create_staff);
    router.patch(ONE_STAFF, update_staff);
    router.del(ONE_STAFF, delete_staff);
}

} // namespace brewnest::cloud
