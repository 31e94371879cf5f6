// The billing components inside the real main window: keys reaching the window, the pay button,
// the ☰ badge and the texts around a sign-out with bills still queued.
#include "shell_fixture.h"

#include "ui/billing/item_grid.h"
#include "ui/billing/more_menu.h"
#include "ui/billing/pos_billing.h"

#include <QTest>
#include <QVBoxLayout>

namespace brewnest {
namespace {

using testing::MessageBoxCatcher;
using testing::ScriptedAnswer;
using testing::ShellTest;
using testing::wait_until;

class PosBillingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    }

    void open_signed_in(const std::string &role = "cashier")
    {
        answer_login(role);
        open_window();
        sign_in();
        ASSERT_FALSE(on_login_page());
        window->show();
        window->activateWindow();
        const auto chai = db->find_item_by_name("Masala Chai");
        ASSERT_TRUE(chai);
        db->set_shortcut_key(chai->id, std::string("7"));
    }

    int rows() const { return window->frame().cart_layout->count() - 1; } // the list ends with a stretch

    // Pays the order and closes the receipt box.
    void pay()
    {
        MessageBoxCatcher box;
        box.arm();
        window->frame().pay_btn->click();
        EXPECT_EQ(box.title, QStringLiteral("Receipt"));
    }
};

TEST_F(PosBillingTest, AFavouriteNumberTypedOnTheWindowRingsUpItsItem)
{
    open_signed_in();
    QTest::keyClick(window.get(), Qt::Key_7);
    ASSERT_EQ(window->cart.lines.size(), 1u);
    EXPECT_EQ(window->cart.lines[0].item_name, "Masala Chai");
    EXPECT_EQ(rows(), 1);
}

TEST_F(PosBillingTest, EnterPaysOnlyOnTheBillingTab)
{
    open_signed_in("owner");
    MessageBoxCatcher box;
    box.arm();
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(box.title, QStringLiteral("Order is empty"));

    window->tabs()->setCurrentIndex(1); // Live sales
    box.title.clear();
    QTest::keyClick(window.get(), Qt::Key_7);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(box.title.isEmpty());
    EXPECT_TRUE(window->cart.lines.empty());
}

// Return in the password field signs in; the same key press must not then pay on Billing.
TEST_F(PosBillingTest, ReturnThatSignsInDoesNotAlsoPay)
{
    open_window();
    LoginPage *page = window->login_page();
    window->show();
    page->username_field()->setText(QStringLiteral("ravi.k"));
    QTRY_VERIFY_WITH_TIMEOUT(page->shop_combo()->isEnabled(), 5000);
    page->password_field()->setText(QStringLiteral("secret"));
    page->password_field()->setFocus();
    MessageBoxCatcher box;
    box.arm();
    QTest::keyClick(page->password_field(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_FALSE(on_login_page());
    EXPECT_TRUE(box.title.isEmpty()) << box.title.toStdString();
}

TEST_F(PosBillingTest, ACardClickAndThePayButtonSaveTheBillAndStartItsUpload)
{
    open_signed_in();
    const auto cards = window->frame().grid_host->findChildren<ProductCard *>();
    ASSERT_EQ(cards.size(), 1);
    QTest::mousePress(cards.front(), Qt::LeftButton);
    QTest::mousePress(cards.front(), Qt::LeftButton);
    EXPECT_EQ(window->frame().total->text(), QStringLiteral("₹40.00"));
    pay();
    ASSERT_EQ(db->list_recent_bills().size(), 1u);
    EXPECT_TRUE(window->cart.lines.empty());
    EXPECT_TRUE(wait_until([this] { return status() == QStringLiteral("Synced 1. All bills up to date"); }))
        << status().toStdString();
    EXPECT_EQ(server.requests_to("/api/v1/shops/S1/bills/sync").size(), 1u);
}

TEST_F(PosBillingTest, SignedOutWithQueuedBillsTheTextsCountThem)
{
    server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(503, R"({"detail": "busy"})"));
    open_signed_in();
    for (int i = 0; i < 2; ++i) {
        window->billing().cart_panel().add_to_cart(db->find_item_by_name("Masala Chai")->id, "Masala Chai", Decimal(20));
        pay();
        ASSERT_TRUE(wait_until([this] { return !window->billing().sync().running(); }));
    }
    window->refresh_sync_badge();
    EXPECT_EQ(window->billing().more_menu().popup()->sync_row()->title(), QStringLiteral("Sync data (2 pending)"));
    EXPECT_EQ(window->frame().more_btn->toolTip(), QStringLiteral("Sync data (2 pending)"));

    window->logout();
    EXPECT_EQ(status(), QStringLiteral("Signed out — 2 bill(s) waiting to sync after next login"));
    window->trigger_sync();
    EXPECT_EQ(status(), QStringLiteral("2 bill(s) not synced — login required"));
}

} // namespace
} // namespace brewnest
