/*
 * Checks how role names from the service are reduced to the ones the program knows, and what those
 * roles permit. Names first pass through normalisation, directly or out of a login answer, and
 * whatever is not recognised ends as "cashier". The permission checks are tested separately on raw
 * names, so they have to cope with other letter cases and unknown roles by themselves.
 */
#include "services/roles.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

TEST(Roles, ServiceRolesNormalise)
{
    // What counts is the part after the last dot, in lower case: "Role.OWNER" gives "owner", while
    // "owner." leaves nothing and falls back to cashier. Spaces are not trimmed, so " owner" is
    // unknown too.
    const struct {
        std::optional<std::string> given;
        const char *role;
    } cases[] = {
        { std::nullopt, "cashier" },
        { std::string(), "cashier" },
        { std::string("owner"), "owner" },
        { std::string("Manager"), "manager" },
        { std::string("Role.OWNER"), "owner" },
        { std::string("a.b.superadmin"), "superadmin" },
        { std::string("auditor"), "cashier" },
        { std::string("owner."), "cashier" },
        { std::string(" owner"), "cashier" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalise_role(c.given), c.role) << c.given.value_or("<none>");
}

TEST(Roles, LoginAnswers)
{
    // A role that is missing, null, empty or not a string gives cashier, and so does an answer
    // that is not an object. None of these may throw.
    const struct {
        const char *answer;
        const char *role;
    } cases[] = {
        { R"({"access_token": "t", "role": "Role.MANAGER"})", "manager" },
        { R"({"access_token": "t", "role": "owner"})", "owner" },
        { R"({"access_token": "t"})", "cashier" },
        { R"({"access_token": "t", "role": null})", "cashier" },
        { R"({"access_token": "t", "role": ""})", "cashier" },
        { R"({"access_token": "t", "role": 3})", "cashier" },
        { R"(["owner"])", "cashier" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(login_role(nlohmann::ordered_json::parse(c.answer)), c.role) << c.answer;
}

TEST(Roles, OwnerAndAdminCompareWithoutCase)
{
    // "superadmin" survives normalisation but has neither right here.
    const struct {
        const char *role;
        bool owner, admin;
    } cases[] = { { "owner", true, true }, { "OWNER", true, true }, { "manager", false, true },
        { "Manager", false, true }, { "cashier", false, false }, { "superadmin", false, false },
        { "auditor", false, false }, { "", false, false } };
    for (const auto &c : cases) {
        EXPECT_EQ(is_owner_role(c.role), c.owner) << c.role;
        EXPECT_EQ(can_admin_role(c.role), c.admin) << c.role;
    }
}

} // namespace
} // namespace brewnest
