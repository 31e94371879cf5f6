#include "accounts.h"

#include "access.h"
#include "core/ids.h"
#include "core/utf8_text.h"
#include "credentials.h"

#include <SQLiteCpp/Statement.h>

namespace brewnest::cloud {

std::string insert_shop(SQLite::Database &db, std::string shop_id, const std::string &name,
                        const std::string &timezone, const std::string &owner_group)
{
    while (shop_id.empty()) {
        shop_id = new_shop_id();
        SQLite::Statement taken(db, "SELECT 1 FROM shops WHERE id = ?");
        taken.bind(1, shop_id);
        if (taken.executeStep())
            shop_id.clear();
    }
    SQLite::Statement shop(db, "INSERT INTO shops (id, name, timezone, owner_group, is_active, created_at) "
                               "VALUES (?, ?, ?, ?, 1, ?)");
    shop.bind(1, shop_id);
    shop.bind(2, name);
    shop.bind(3, timezone);
    shop.bind(4, owner_group);
    shop.bind(5, iso_now());
    shop.exec();
    SQLite::Statement receipt(db, "INSERT INTO receipt_settings (shop_id, receipt_template, gst_rate) "
                                  "VALUES (?, 'simple', '5')");
    receipt.bind(1, shop_id);
    receipt.exec();
    return shop_id;
}

std::string insert_staff(SQLite::Database &db, const std::string &shop_id, const std::string &username,
                         const std::string &password_hash, const std::string &role)
{
    SQLite::Statement taken(db, "SELECT 1 FROM staff WHERE shop_id = ? AND username = ?");
    taken.bind(1, shop_id);
    taken.bind(2, username);
    if (taken.executeStep())
        throw Refusal(409, "Username already exists in this shop");
    const std::string id = new_uuid();
    SQLite::Statement insert(db, "INSERT INTO staff (id, shop_id, username, password_hash, role, is_active, "
                                 "created_at) VALUES (?, ?, ?, ?, ?, 1, ?)");
    insert.bind(1, id);
    insert.bind(2, shop_id);
    insert.bind(3, username);
    insert.bind(4, password_hash);
    insert.bind(5, role);
    insert.bind(6, iso_now());
    insert.exec();
    return id;
}

json staff_record(SQLite::Database &db, const std::string &staff_id)
{
    SQLite::Statement q(db, "SELECT id, username, role, is_active, created_at FROM staff WHERE id = ?");
    q.bind(1, staff_id);
    if (!q.executeStep())
        throw Refusal(404, "Staff member not found");
    return {{"id", q.getColumn(0).getString()},
            {"username", q.getColumn(1).getString()},
            {"role", q.getColumn(2).getString()},
            {"is_active", q.getColumn(3).getInt() != 0},
            {"created_at", q.getColumn(4).getString()}};
}

json start_session(SQLite::Database &db, const std::string &staff_id)
{
    const long long now = epoch_now();
    SQLite::Statement expired(db, "DELETE FROM tokens WHERE expires_at <= ?");
    expired.bind(1, static_cast<int64_t>(now));
    expired.exec();

    const std::string token = new_token();
    SQLite::Statement insert(db, "INSERT INTO tokens (token_hash, staff_id, expires_at) VALUES (?, ?, ?)");
    insert.bind(1, token_digest(token));
    insert.bind(2, staff_id);
    insert.bind(3, static_cast<int64_t>(now + TOKEN_LIFETIME_SECONDS));
    insert.exec();

    SQLite::Statement q(db, "SELECT s.username, s.role, s.shop_id, sh.name FROM staff s "
                            "JOIN shops sh ON sh.id = s.shop_id WHERE s.id = ?");
    q.bind(1, staff_id);
    q.executeStep();
    return {{"access_token", token},
            {"token_type", "bearer"},
            {"expires_in", TOKEN_LIFETIME_SECONDS},
            {"role", q.getColumn(1).getString()},
            {"user_id", staff_id},
            {"username", q.getColumn(0).getString()},
            {"shop_id", q.getColumn(2).getString()},
            {"shop_name", q.getColumn(3).getString()}};
}

std::string staff_role(const std::string &text)
{
    const std::string role = to_lower_ascii(trim(text));
    if (role == "owner" || role == "manager" || role == "cashier")
        return role;
    return {};
}

} // namespace brewnest::cloud
