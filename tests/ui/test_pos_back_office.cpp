// The Admin tab and the menu actions inside the real main window: binding for owners, the
// refresh gap when the tab is chosen, and the Admin page's and product cards' menu actions.
#include "admin_fixture.h"
#include "modal_answers.h"
#include "shell_fixture.h"

#include "ui/admin/add_item_dialog.h"
#include "ui/admin/admin_page.h"
#include "ui/billing/item_grid.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

namespace brewnest::testing {
namespace {

// Signs in to the real main window under one role per test and checks which menu and staff
// functions that role gets. SetUp scripts the service's answers, open_as signs in, and the tests
// then work the Admin page and the cards through their own buttons and actions. The number of
// requests to STAFF shows whether the staff list was loaded again.
constexpr int ADMIN_TAB = 2;
constexpr const char *STAFF = "/api/v1/owner/shops/S1/cashiers";

class PosBackOfficeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server.answer("GET", STAFF,
            ScriptedAnswer::json(
                200, R"([{"id": "u1", "username": "ravi", "role": "owner", "is_active": true}])"));
        server.answer("POST", "/api/v1/shops/S1/menu/items", ScriptedAnswer::json(200, "{}"));
        server.answer("DELETE", "/api/v1/shops/S1/menu/items/i-chai", ScriptedAnswer::json(200, "{}"));
    }
    // The role is scripted before sign_in because it comes with the login answer. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void open_as(const std::string &role)
    {
        answer_login(role);
        open_window();
        sign_in();
        ASSERT_FALSE(on_login_page());
    }
    std::size_t staff_loads() const { return server.requests_to(STAFF).size(); }
    AdminPage &admin_page() const { return *window->findChild<AdminPage *>(); }
};

TEST_F(PosBackOfficeTest, OwnersGetABoundAdminTabThatReloadsAtMostEveryThirtySeconds)
{
    open_as("owner");
    ASSERT_TRUE(tab_visible(ADMIN_TAB));
    AdminPage &page = admin_page();
    EXPECT_EQ(staff_rows(page).size(), 1);
    EXPECT_THAT(label_texts(page, "kvValue").toStdString(), ::testing::HasSubstr("Chai Point|S1|1 active"));
    // Counted after sign-in, so the loads that binding already made do not matter, whatever their
    // number.
    const std::size_t loads = staff_loads();
    tabs()->setCurrentIndex(ADMIN_TAB);
    // The step to tab 0 is needed: QTabWidget signals no change when the current index is set
    // again.
    tabs()->setCurrentIndex(0);
    tabs()->setCurrentIndex(ADMIN_TAB);
    EXPECT_EQ(staff_loads(), loads) << "chosen again within 30 seconds";
}

TEST_F(PosBackOfficeTest, MenuActionsRunFromTheAdminPageAndTheCards)
{
    open_as("manager");
    ASSERT_TRUE(tab_visible(ADMIN_TAB));
    AdminPage &page = admin_page();
    // Queued ahead of the click, because the dialog is opened and answered while the click is
    // still running.
    answers.dialog<AddItemDialog>([](AddItemDialog &dialog) {
        child<QLineEdit>(dialog, "itemName")->setText(QStringLiteral("Lemon Tea"));
        child<QLineEdit>(dialog, "itemPrice")->setText(QStringLiteral("18"));
    });
    button_with_text(page, QStringLiteral("+ Add menu item"))->click();
    EXPECT_EQ(status(), QStringLiteral("Added: Lemon Tea"));
    ASSERT_TRUE(db->find_item_by_name("Lemon Tea"));

    answers.box(QMessageBox::Yes);
    // The status checked below proves that the card found is Masala Chai's, not that of the Lemon
    // Tea just added.
    auto *chai = window->findChild<ProductCard *>(QStringLiteral("productCard"));
    ASSERT_NE(chai, nullptr);
    chai->context_menu()->actions().at(1)->trigger(); // Delete item
    EXPECT_EQ(status(), QStringLiteral("Deleted: Masala Chai"));
    EXPECT_FALSE(db->find_item_by_name("Masala Chai"));
    EXPECT_TRUE(answers.idle());
}

TEST_F(PosBackOfficeTest, CashiersGetNoAdminTabAndTheActionsSaySo)
{
    open_as("cashier");
    EXPECT_FALSE(tab_visible(ADMIN_TAB));
    answers.box();
    // The page exists for a cashier too and only its tab is hidden, so the action itself has to
    // check the role.
    button_with_text(admin_page(), QStringLiteral("Import Excel"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Admin only"));
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Only owner or manager can import the menu."));
    EXPECT_EQ(staff_loads(), 0u);
}

} // namespace
} // namespace brewnest::testing
