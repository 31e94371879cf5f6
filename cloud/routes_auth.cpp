// Health, shop lookup by phone, staff login and owner sign-up.

#include "accounts.h"
#include "core/ids.h"
#include "core/utf8_text.h"
#include "credentials.h"
#include "exchange.h"
#include "login_throttle.h"

#include <QTimeZone>

#include "sql.h"

#include <iostream>
#include <sstream>

namespace brewnest::cloud {

namespace {

// The third value is `trim`: spaces around a username are dropped, while those in a password are
// part of it and stay.
const TextRule USERNAME_RULE { 1, 64, true };
const TextRule NEW_PASSWORD_RULE { MIN_PASSWORD_LENGTH, MAX_PASSWORD_LENGTH, false };

// Unknown users cost as much time as wrong passwords, so timing tells nothing about accounts.
const std::string &unknown_user_hash()
{
    // Made once, on first use, and kept. Hashing anew on each call would add a second hash to the
    // check and make unknown users slower than known ones.
    static const std::string hash = hash_password(new_token());
    return hash;
}

// Refused sign-ins go to the error log with who and from where, never with the password.
void log_refused_login(
    const Exchange &ex, const std::string &shop_id, const std::string &username, const char *reason)
{
    // The line is put together first and written in one go, so that lines of requests served at
    // the same time do not mix piece by piece.
    std::ostringstream line;
    line << "login refused: shop " << shop_id << " user " << username << " from " << ex.client_address()
         << ": " << reason << '\n';
    std::cerr << line.str() << std::flush;
}

// Minutes are rounded up so that nobody is told to return too early: 119 gives "119 seconds", 120
// gives (120 + 59) / 60 = "2 minutes", 121 gives "3 minutes".
std::string wait_text(long long seconds)
{
    if (seconds < 120)
        return std::to_string(seconds) + " seconds";
    return std::to_string((seconds + 59) / 60) + " minutes";
}

// The phone number is matched against staff usernames. A username is unique within a shop but not
// across shops, so one person may get several shops back, oldest first. The shop's own is_active
// is not looked at here; cashier_login refuses disabled shops.
void shops_by_phone(Exchange &ex)
{
    const std::string phone = trim(ex.req.get_param_value("phone"));
    if (phone.empty())
        throw Refusal(422,
            json::array(
                { { { "type", "missing" }, { "loc", { "query", "phone" } }, { "msg", "Field required" } } }));
    json shops = ex.store.read([&](Database &db) {
        Rows q = query(db,
            "SELECT sh.id, sh.name FROM staff s JOIN shops sh ON sh.id = s.shop_id "
            "WHERE s.username = ? AND s.is_active = 1 ORDER BY sh.created_at, sh.id",
            phone);
        json list = json::array();
        while (q.executeStep())
            list.push_back(
                { { "shop_id", q.getColumn(0).getString() }, { "name", q.getColumn(1).getString() } });
        return list;
    });
    ex.reply(200, shops);
}

// Checks in a fixed order: throttle, then account and password, then whether the shop is enabled.
// A throttled attempt ends before any password is hashed.
void cashier_login(Exchange &ex)
{
    RequestBody body = ex.body();
    const auto shop_id = body.root().text("shop_id", { 1, 64, true });
    const auto username = body.root().text("username", USERNAME_RULE);
    // No minimum, so an empty password is handled as a wrong one and counted, not refused as
    // malformed.
    const auto password = body.root().text("password", { 0, 1024, false });
    // Throws unless all three members were read, which is why they can be dereferenced from here
    // on.
    body.finish();

    const auto keys = login_throttle_keys(*shop_id, *username, ex.client_address());
    const long long now = epoch_now();
    if (const long long wait = ex.store.read([&](Database &db) { return login_wait_seconds(db, keys, now); });
        wait > 0) {
        log_refused_login(ex, *shop_id, *username, "too many failed attempts");
        ex.res.set_header("Retry-After", std::to_string(wait));
        throw Refusal(429, "Too many failed sign-in attempts. Try again in " + wait_text(wait) + ".");
    }

    struct Account {
        std::string staff_id, password_hash;
        bool shop_active = false;
    };
    // Disabled staff are filtered out by the query and so look just like unknown accounts; a
    // disabled shop is carried along to be judged after the password.
    const auto account = ex.store.read([&](Database &db) -> std::optional<Account> {
        Rows q = query(db,
            "SELECT s.id, s.password_hash, sh.is_active FROM staff s "
            "JOIN shops sh ON sh.id = s.shop_id "
            "WHERE s.shop_id = ? AND s.username = ? AND s.is_active = 1",
            *shop_id, *username);
        if (!q.executeStep())
            return std::nullopt;
        return Account { q.getColumn(0).getString(), q.getColumn(1).getString(),
            q.getColumn(2).getInt() != 0 };
    });
    // Hashing runs outside the store's lock so that logins do not hold up bill uploads.
    const bool verified = verify_password(*password, account ? account->password_hash : unknown_user_hash());
    // The caller gets the same 401 in both cases; only the log tells them apart. The time is taken
    // afresh for the record because hashing took some since `now`.
    if (!account || !verified) {
        ex.store.write([&](Database &db) { record_login_failure(db, keys, epoch_now()); });
        log_refused_login(ex, *shop_id, *username, account ? "wrong password" : "unknown account");
        throw Refusal(401, "Invalid credentials");
    }
    // Asked only after the password proved right, so a stranger never learns that the shop is
    // disabled. This refusal does not count as a failed sign-in.
    if (!account->shop_active) {
        log_refused_login(ex, *shop_id, *username, "shop disabled");
        throw Refusal(403, "Shop disabled");
    }
    ex.reply(200, ex.store.write([&](Database &db) {
        clear_login_failures(db, keys);
        return start_session(db, account->staff_id);
    }));
}

// The member is called "email" but holds the phone number, which becomes the owner's username and
// is what shops_by_phone looks up.
void owner_signup(Exchange &ex)
{
    RequestBody body = ex.body();
    const auto phone = body.root().text("email", USERNAME_RULE);
    const auto password = body.root().text("password", NEW_PASSWORD_RULE);
    const auto shop_name = body.root().text("shop_name", { 1, 120, true, true });
    const auto timezone = body.root().optional_text("timezone", { 1, 64, true });
    // Added before finish(), so a bad time zone is reported together with the other errors. A
    // missing one falls back to DEFAULT_TIMEZONE below.
    if (timezone && !QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(*timezone)))
        body.root().add_error(body.root().loc_of("timezone"), "value_error", "Unknown time zone");
    body.finish();

    // Hashed before the write begins, so the slow part does not hold up other writes.
    const std::string hash = hash_password(*password);
    json answer = ex.store.write([&](Database &db) {
        // Only owners count: a phone number that is a cashier's username in some shop can still
        // sign up. The throw leaves the write before anything is inserted.
        if (query(db, "SELECT 1 FROM staff WHERE username = ? AND role = 'owner'", *phone).executeStep())
            throw Refusal(409, "This phone number is already registered");
        const std::string shop_id
            = insert_shop(db, "", *shop_name, timezone.value_or(DEFAULT_TIMEZONE), new_uuid());
        return start_session(db, insert_staff(db, shop_id, *phone, hash, "owner"));
    });
    ex.reply(201, answer);
}

} // namespace

void add_auth_routes(Router &router)
{
    // Answers without touching the store, so it tells that the process serves requests, not that
    // the database does.
    router.get("/health", [](Exchange &ex) { ex.reply(200, { { "status", "ok" } }); });
    router.get("/api/v1/auth/shops-by-phone", shops_by_phone);
    router.post("/api/v1/auth/cashier/login", cashier_login);
    router.post("/api/v1/auth/owner/signup", owner_signup);
}

} // namespace brewnest::cloud
