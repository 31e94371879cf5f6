/*
 * Creates shops and staff rows and opens sessions, with every statement on the Database handed in.
 * A new shop comes first, since insert_staff takes its id, and start_session then needs the staff
 * id. Nothing here commits: a Refusal thrown midway leaves it to the caller's transaction to undo
 * earlier inserts.
 */
#include "accounts.h"

#include "access.h"
#include "core/ids.h"
#include "core/utf8_text.h"
#include "credentials.h"

#include "sql.h"

namespace brewnest::cloud {

std::string insert_shop(Database &db, std::string shop_id, const std::string &name,
    const std::string &timezone, const std::string &owner_group)
{
    // Draws ids until one is unused; clearing a taken id keeps the loop going. An id supplied by
    // the caller skips the loop and goes straight to the insert.
    while (shop_id.empty()) {
        shop_id = new_shop_id();
        if (query(db, "SELECT 1 FROM shops WHERE id = ?", shop_id).executeStep())
            shop_id.clear();
    }
    execute(db,
        "INSERT INTO shops (id, name, timezone, owner_group, is_active, created_at) VALUES (?, ?, ?, ?, 1, "
        "?)",
        shop_id, name, timezone, owner_group, iso_now());
    // Written together with the shop, so that a new shop has its settings row from the start.
    execute(db,
        "INSERT INTO receipt_settings (shop_id, receipt_template, gst_rate) VALUES (?, 'simple', '5')",
        shop_id);
    return shop_id;
}

std::string insert_staff(Database &db, const std::string &shop_id, const std::string &username,
    const std::string &password_hash, const std::string &role)
{
    // The name is looked up within one shop only, so two shops may each have a user "anna".
    // Checking before the insert turns a clash into a 409.
    if (query(db, "SELECT 1 FROM staff WHERE shop_id = ? AND username = ?", shop_id, username).executeStep())
        throw Refusal(409, "Username already exists in this shop");
    const std::string id = new_uuid();
    execute(db,
        "INSERT INTO staff (id, shop_id, username, password_hash, role, is_active, created_at) "
        "VALUES (?, ?, ?, ?, ?, 1, ?)",
        id, shop_id, username, password_hash, role, iso_now());
    return id;
}

json staff_record(Database &db, const std::string &staff_id)
{
    Rows q = query(db, "SELECT id, username, role, is_active, created_at FROM staff WHERE id = ?", staff_id);
    if (!q.executeStep())
        throw Refusal(404, "Staff member not found");
    return { { "id", q.getColumn(0).getString() }, { "username", q.getColumn(1).getString() },
        { "role", q.getColumn(2).getString() }, { "is_active", q.getColumn(3).getInt() != 0 },
        { "created_at", q.getColumn(4).getString() } };
}

json start_session(Database &db, const std::string &staff_id)
{
    const long long now = epoch_now();
    // Each sign-in also clears out expired tokens of all accounts. The test is the exact opposite
    // of the expires_at > now that authenticate uses, so no token still accepted is deleted.
    execute(db, "DELETE FROM tokens WHERE expires_at <= ?", now);

    const std::string token = new_token();
    // The lifetime is 43200 seconds, so a token issued at 1000 is accepted up to 44199 and refused
    // from 44200.
    execute(db, "INSERT INTO tokens (token_hash, staff_id, expires_at) VALUES (?, ?, ?)", token_digest(token),
        staff_id, now + TOKEN_LIFETIME_SECONDS);

    Rows q = query(db,
        "SELECT s.username, s.role, s.shop_id, sh.name FROM staff s "
        "JOIN shops sh ON sh.id = s.shop_id WHERE s.id = ?",
        staff_id);
    q.executeStep();
    return { { "access_token", token }, { "token_type", "bearer" }, { "expires_in", TOKEN_LIFETIME_SECONDS },
        { "role", q.getColumn(1).getString() }, { "user_id", staff_id },
        { "username", q.getColumn(0).getString() }, { "shop_id", q.getColumn(2).getString() },
        { "shop_name", q.getColumn(3).getString() } };
}

std::string staff_role(const std::string &text)
{
    // Spaces around the word and its case are ignored: " Manager " gives "manager".
    const std::string role = to_lower_ascii(trim(text));
    if (role == "owner" || role == "manager" || role == "cashier")
        return role;
    return {};
}

} // namespace brewnest::cloud
