#pragma once
// Who is calling (from the bearer token) and what each role may do in which shop.

#include "cloud_store.h"

#include <httplib.h>

#include <string>

namespace brewnest::cloud {

// Tokens live half a day: a counter shift, after which the POS signs in again.
constexpr long long TOKEN_LIFETIME_SECONDS = 12 * 3600;

enum class Permission {
    MenuRead, // menu and photos
    MenuWrite, // menu items and photos
    ReceiptSettings,
    StaffList,
    StaffCreate, // managers: cashiers only, checked by the route
    StaffChange, // update and delete
    SalesSync, // bills, voids, counter closes
    Summary,
    BranchCreate,
};

struct Caller {
    std::string staff_id;
    std::string username;
    std::string role; // "owner", "manager" or "cashier"
    std::string shop_id;
    std::string owner_group;
    std::string token_digest;
};

// The caller of a bearer request; refuses with 401 for a missing, unknown or expired token
// and with 403 when the caller's shop is disabled.
Caller authenticate(CloudStore &store, const httplib::Request &req);

// The caller's role in `shop_id` when it grants `permission`; refuses with 403 otherwise.
// An owner acts in every shop of the same owner; everyone else only in their own shop.
std::string require(
    const Caller &caller, CloudStore &store, const std::string &shop_id, Permission permission);

long long epoch_now();
std::string iso_now();

} // namespace brewnest::cloud
