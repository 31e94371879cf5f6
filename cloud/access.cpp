/*
 * Turns a request's bearer token into a Caller and decides whether that caller may act in a given
 * shop. A route first calls authenticate, then passes the Caller to require, which settles the
 * role for the shop and asks grants about the permission. Both refuse by throwing Refusal, so a
 * normal return means access was granted.
 */
#include "access.h"

#include "core/instant.h"
#include "credentials.h"
#include "request_body.h"

#include "sql.h"

#include <chrono>

namespace brewnest::cloud {

long long epoch_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string iso_now()
{
    return iso_utc(QDateTime::currentDateTimeUtc());
}

namespace {

// Owners pass before the switch. A cashier gets just the two cases that return true, while a
// manager also gets the four in the middle group.
bool grants(const std::string &role, Permission permission)
{
    if (role == "owner")
        return true;
    switch (permission) {
    case Permission::MenuRead:
    case Permission::SalesSync:
        return true;
    case Permission::MenuWrite:
    case Permission::ReceiptSettings:
    case Permission::StaffList:
    case Permission::StaffCreate:
        return role == "manager";
    case Permission::StaffChange:
    case Permission::Summary:
    case Permission::BranchCreate:
        return false;
    }
    // Reached only by a value outside the enumerators, which is denied.
    return false;
}

std::string bearer_token(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The prefix is 7 characters long, so a header of exactly "Bearer " carries no token and
    // counts as missing.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return header.substr(prefix.size());
}

} // namespace

Caller authenticate(CloudStore &store, const httplib::Request &req)
{
    const std::string token = bearer_token(req);
    if (token.empty())
        throw Refusal(401, "Not authenticated");
    // The tokens table is searched by digest, the form in which start_session stores it.
    const std::string digest = token_digest(token);
    struct Found {
        Caller caller;
        bool shop_active = false;
    };
    std::optional<Found> found = store.read([&](Database &db) -> std::optional<Found> {
        // A deactivated account or an expired token yields no row, so both end in the same 401 as
        // an unknown token. The shop's state is selected rather than filtered, which lets a
        // disabled shop get its own 403.
        Rows q = query(db,
            "SELECT s.id, s.username, s.role, s.shop_id, sh.owner_group, sh.is_active "
            "FROM tokens t JOIN staff s ON s.id = t.staff_id JOIN shops sh ON sh.id = s.shop_id "
            "WHERE t.token_hash = ? AND t.expires_at > ? AND s.is_active = 1",
            digest, epoch_now());
        if (!q.executeStep())
            return std::nullopt;
        Found f;
        f.caller = { q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
            q.getColumn(3).getString(), q.getColumn(4).getString(), digest };
        f.shop_active = q.getColumn(5).getInt() != 0;
        return f;
    });
    if (!found)
        throw Refusal(401, "Invalid or expired token");
    if (!found->shop_active)
        throw Refusal(403, "Shop disabled");
    return found->caller;
}

std::string require(
    const Caller &caller, CloudStore &store, const std::string &shop_id, Permission permission)
{
    std::string role;
    // The caller's own shop needs no query here, because authenticate has already checked that it
    // is active.
    if (shop_id == caller.shop_id) {
        role = caller.role;
    } else if (caller.role == "owner") {
        // Gives 1 for an active shop, 0 for a disabled one and -1 when the owner group has no such
        // shop. With -1 the role stays empty, so an unknown shop and another owner's shop get the
        // same refusal.
        const int active = store.read([&](Database &db) {
            Rows q = query(db, "SELECT is_active FROM shops WHERE id = ? AND owner_group = ?", shop_id,
                caller.owner_group);
            return q.executeStep() ? q.getColumn(0).getInt() : -1;
        });
        if (active == 0)
            throw Refusal(403, "Shop disabled");
        if (active > 0)
            role = "owner";
    }
    if (role.empty())
        throw Refusal(403, "Not allowed for this shop");
    if (!grants(role, permission))
        throw Refusal(403, "Not allowed for your role");
    return role;
}

} // namespace brewnest::cloud
