// tillowave-cloud: staff accounts and who may manage them.

#include "demo_cloud.h"

#include <gmock/gmock.h>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using Json = ApiClient::Json;

// Sends staff-account requests to a running service through clients signed in as owner, manager,
// cashier or another shop's owner, and checks both the answers and the HTTP status of each
// refusal. The demo shop starts with three accounts, so a list size of 3 after refused calls shows
// that they added nobody. Updates and deletions address a member by id, which id_of looks up from
// the user name.
class CloudStaffTest : public DemoCloudTest {
protected:
    // Searches the staff list, so api must belong to a user who may read it: a cashier's client
    // would throw with 403 here. A name not on the list gives an empty string, which the owner
    // test uses to show that a deletion took effect.
    std::string id_of(const ApiClient &api, const std::string &username)
    {
        for (const Json &record : api.list_cashiers(DEMO_SHOP))
            if (record["username"] == username)
                return record["id"];
        return {};
    }
};

TEST_F(CloudStaffTest, OwnerManagesTheWholeStaffList)
{
    auto owner = signed_in(DEMO_OWNER);
    const Json staff = owner->list_cashiers(DEMO_SHOP);
    ASSERT_EQ(staff.size(), 3u);
    for (const Json &record : staff) {
        EXPECT_TRUE(record["is_active"].get<bool>());
        EXPECT_FALSE(record["id"].get<std::string>().empty());
    }

    const Json added = owner->create_cashier(DEMO_SHOP, "9876500003", "new-pass", "manager");
    EXPECT_EQ(added["role"], "manager");
    EXPECT_EQ(added["username"], "9876500003");
    // An empty role is accepted and becomes cashier. With this account the list has grown from 3
    // to 5.
    EXPECT_EQ(owner->create_cashier(DEMO_SHOP, "9876500004", "pass-word", "")["role"], "cashier");
    EXPECT_EQ(owner->list_cashiers(DEMO_SHOP).size(), 5u);

    const std::string id = added["id"];
    EXPECT_EQ(owner->update_cashier(DEMO_SHOP, id, std::string("cashier"))["role"], "cashier");
    // A new password works at once, the old one no longer.
    auto before = signed_in("9876500003", DEMO_SHOP, "new-pass");
    // The role is left out, so only the password changes. The client called before must sign in
    // ahead of this line: its 401 below shows that a session opened with the old password ends
    // too.
    owner->update_cashier(DEMO_SHOP, id, std::nullopt, std::string("changed-pw"));
    EXPECT_NO_THROW(signed_in("9876500003", DEMO_SHOP, "changed-pw"));
    EXPECT_EQ(refusal([&] { signed_in("9876500003", DEMO_SHOP, "new-pass"); }), 401);
    EXPECT_EQ(refusal([&] { before->fetch_menu(DEMO_SHOP); }), 401) << "a new password ends older sessions";

    owner->delete_cashier(DEMO_SHOP, id);
    EXPECT_EQ(id_of(*owner, "9876500003"), "");
    // Deleting the same id twice is refused, not quietly accepted.
    EXPECT_EQ(refusal([&] { owner->delete_cashier(DEMO_SHOP, id); }), 404);
}

TEST_F(CloudStaffTest, RefusalsOfBadStaffRequests)
{
    auto owner = signed_in(DEMO_OWNER);
    const std::string owner_id = id_of(*owner, DEMO_OWNER);
    // The calls hold owner and owner_id by reference and run only in the loop below. The seven
    // characters of chai-77 are refused, while the eight of new-pass are accepted in the owner
    // test, which puts the shortest password at eight.
    const struct {
        const char *what;
        std::function<void()> call;
        long status;
    } cases[] = {
        { "duplicate user name", [&] { owner->create_cashier(DEMO_SHOP, DEMO_CASHIER, "pass-word"); }, 409 },
        { "seven-character password", [&] { owner->create_cashier(DEMO_SHOP, "9000000001", "chai-77"); },
            422 },
        { "seven-character new password",
            [&] { owner->update_cashier(DEMO_SHOP, owner_id, std::nullopt, std::string("chai-77")); }, 422 },
        { "unknown role", [&] { owner->create_cashier(DEMO_SHOP, "9000000001", "pass-word", "boss"); }, 422 },
        { "empty user name", [&] { owner->create_cashier(DEMO_SHOP, "  ", "pass-word"); }, 422 },
        { "remove oneself", [&] { owner->delete_cashier(DEMO_SHOP, owner_id); }, 409 },
        { "demote the last owner",
            [&] { owner->update_cashier(DEMO_SHOP, owner_id, std::string("cashier")); }, 409 },
        { "unknown member", [&] { owner->update_cashier(DEMO_SHOP, "nobody", std::string("cashier")); },
            404 },
    };
    // A row that fails does not stop the others, and its text names it in the output.
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.call), c.status) << c.what;
    EXPECT_EQ(owner->list_cashiers(DEMO_SHOP).size(), 3u);
}

TEST_F(CloudStaffTest, ManagerListsAndAddsCashiersOnly)
{
    auto manager = signed_in(DEMO_MANAGER);
    EXPECT_EQ(manager->list_cashiers(DEMO_SHOP).size(), 3u);
    EXPECT_EQ(manager->create_cashier(DEMO_SHOP, "9000000002", "pass-word")["role"], "cashier");
    const std::string cashier_id = id_of(*manager, DEMO_CASHIER);
    // Caught by hand because the message is checked as well as the status. Without ADD_FAILURE the
    // test would pass if the call were accepted.
    try {
        manager->create_cashier(DEMO_SHOP, "9000000003", "pass-word", "manager");
        ADD_FAILURE() << "manager added a manager";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 403);
        EXPECT_THAT(error.what(), HasSubstr("Managers can only add cashiers"));
    }
    // The id belongs to an existing cashier, so the 403 comes from the manager's role and not from
    // an unknown member.
    EXPECT_EQ(refusal([&] { manager->update_cashier(DEMO_SHOP, cashier_id, std::string("manager")); }), 403);
    EXPECT_EQ(refusal([&] { manager->delete_cashier(DEMO_SHOP, cashier_id); }), 403);
}

TEST_F(CloudStaffTest, CashiersAndOtherShopsSeeNoStaff)
{
    auto cashier = signed_in(DEMO_CASHIER);
    EXPECT_EQ(refusal([&] { cashier->list_cashiers(DEMO_SHOP); }), 403);
    EXPECT_EQ(refusal([&] { cashier->create_cashier(DEMO_SHOP, "9000000004", "pass-word"); }), 403);

    // The second shop's owner has full rights there, so the refusals below show that a role counts
    // only within its own shop.
    const Json other = client()->owner_signup("9333333333", "other-pass", "Other Shop");
    auto stranger = signed_in("9333333333", other["shop_id"], "other-pass");
    EXPECT_EQ(refusal([&] { stranger->list_cashiers(DEMO_SHOP); }), 403);
    EXPECT_EQ(refusal([&] { stranger->create_cashier(DEMO_SHOP, "9000000005", "pass-word", "owner"); }), 403);
    EXPECT_EQ(signed_in(DEMO_OWNER)->list_cashiers(DEMO_SHOP).size(), 3u);
}

} // namespace
} // namespace brewnest::testing
