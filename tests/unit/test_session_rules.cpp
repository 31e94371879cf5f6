/*
 * Compares the role, service address and status text helpers with fixed expected values. The tests
 * call plain functions and share no state, so they need no store or server.
 */
#include "workflows/role_tabs.h"
#include "workflows/session.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

TEST(SessionRules, TabsPerRole)
{
    // Letter case does not matter: "OWNER" gets the same tabs as "owner". An unknown role such as
    // "auditor", or an empty one, gets neither tab.
    const struct {
        const char *role;
        bool live_sales, admin;
    } cases[] = { { "owner", true, true }, { "OWNER", true, true }, { "manager", false, true },
        { "Manager", false, true }, { "cashier", false, false }, { "superadmin", false, false },
        { "auditor", false, false }, { "", false, false } };
    for (const auto &c : cases) {
        const RoleTabs tabs = tabs_for_role(c.role);
        EXPECT_EQ(tabs.live_sales, c.live_sales) << c.role;
        EXPECT_EQ(tabs.admin, c.admin) << c.role;
    }
}

TEST(SessionRules, ServiceAddress)
{
    EXPECT_EQ(api_url_or_default(""), DEFAULT_API_URL);
    EXPECT_EQ(api_url_or_default("http://localhost:9000"), "http://localhost:9000");
    EXPECT_EQ(login_form_api_url(""), DEFAULT_API_URL);
    // The login form swaps a localhost address for the default, while api_url_or_default above
    // keeps the same address.
    EXPECT_EQ(login_form_api_url("http://localhost:9000"), DEFAULT_API_URL);
    EXPECT_EQ(login_form_api_url("https://pos.example.in"), "https://pos.example.in");
}

TEST(SessionRules, StatusTexts)
{
    EXPECT_EQ(login_status_text("owner", 0), "Online — logged in as owner");
    EXPECT_EQ(login_status_text("cashier", 3), "Online — logged in as cashier. Syncing 3 bill(s)...");
    EXPECT_EQ(logout_status_text(0), "Signed out");
    EXPECT_EQ(logout_status_text(2), "Signed out — 2 bill(s) waiting to sync after next login");
}

} // namespace
} // namespace brewnest
