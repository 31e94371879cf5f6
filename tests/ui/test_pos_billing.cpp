// The billing components inside the real main window: keys reaching the window, the pay button,
// the ☰ badge and the texts around a sign-out with bills still queued.
#include "shell_fixture.h"

#include "ui/billing/cart_panel.h"
#include "ui/billing/item_grid.h"
#include "ui/billing/more_menu.h"

#include <QTest>

namespace brewnest {
namespace {

using testing::child;
using testing::live_children;
using testing::nth;
using testing::ScriptedAnswer;
using testing::ShellTest;

// Sends keys and mouse presses to the real main window and follows a sale from the cart through
// payment to the upload of the bill. SetUp lets uploads succeed, open_signed_in gives Masala Chai
// the shortcut key 7, and pay completes one order. Results are read from the cart, the message
// boxes, the status bar, the local database and the requests the server received. A test that
// needs failing uploads replaces the sync answer before it sells.
class PosBillingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    }

    // Hides the base helper of the same name and calls it first. The shortcut is stored once the
    // window is already open, so the key test also shows that the window takes it up without a
    // restart.
    void open_signed_in(const std::string &role = "cashier")
    {
        ShellTest::open_signed_in(role);
        const auto chai = db->find_item_by_name("Masala Chai");
        ASSERT_TRUE(chai);
        db->set_shortcut_key(chai->id, std::string("7"));
    }

    QFrame &order_panel() const { return *child<QFrame>(*window, "orderPanel"); }
    // Counts row widgets rather than cart lines, so a test can tell whether the panel follows the
    // cart.
    int rows() const { return static_cast<int>(live_children<CartLineRow>(*window, "cartLine").size()); }

    // Pays the order and closes the receipt box.
    void pay()
    {
        // Clearing first makes last() below speak of this payment only, and the box answer must be
        // queued before the click that opens the receipt.
        answers.clear();
        answers.box();
        child<QPushButton>(order_panel(), "payBtn")->click();
        EXPECT_EQ(answers.last().title, QStringLiteral("Receipt"));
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
    // The empty-order box proves that Return reaches payment on this tab; without it, the silence
    // checked on the other tab would prove little.
    answers.box();
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(answers.last().title, QStringLiteral("Order is empty"));

    tabs()->setCurrentIndex(1); // Live sales
    answers.clear();
    QTest::keyClick(window.get(), Qt::Key_7);
    QTest::keyClick(window.get(), Qt::Key_Return);
    // Runs the event loop briefly, so a box or cart line that came late would still be caught.
    QTest::qWait(50);
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_TRUE(window->cart.lines.empty());
}

// Return in the password field signs in; the same key press must not then pay on Billing.
TEST_F(PosBillingTest, ReturnThatSignsInDoesNotAlsoPay)
{
    open_window();
    LoginPage *page = login_page();
    window->show();
    child<QLineEdit>(*page, "loginUsername")->setText(QStringLiteral("ravi.k"));
    // The shop box is enabled some time after the user name is typed, so the sign-in waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(child<QComboBox>(*page, "loginShop")->isEnabled(), 5000);
    child<QLineEdit>(*page, "loginPassword")->setText(QStringLiteral("secret"));
    child<QLineEdit>(*page, "loginPassword")->setFocus();
    QTest::keyClick(child<QLineEdit>(*page, "loginPassword"), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_FALSE(on_login_page());
    // The cart is empty, so a second use of the key press would have raised the "Order is empty"
    // box.
    EXPECT_TRUE(answers.seen().empty()) << answers.last().title.toStdString();
}

TEST_F(PosBillingTest, ACardClickAndThePayButtonSaveTheBillAndStartItsUpload)
{
    open_signed_in();
    const auto cards = window->findChildren<ProductCard *>(QStringLiteral("productCard"));
    ASSERT_EQ(cards.size(), 1);
    // A press alone adds the item, no release needed. Two presses at ₹20.00 make the ₹40.00 total.
    QTest::mousePress(cards.front(), Qt::LeftButton);
    QTest::mousePress(cards.front(), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(order_panel(), "totalBig")->text(), QStringLiteral("₹40.00"));
    pay();
    ASSERT_EQ(db->list_recent_bills().size(), 1u);
    EXPECT_TRUE(window->cart.lines.empty());
    // The upload finishes after pay has returned, so the event loop must run until its report
    // arrives.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return status() == QStringLiteral("Synced 1. All bills up to date");
    })) << status().toStdString();
    EXPECT_EQ(server.requests_to("/api/v1/shops/S1/bills/sync").size(), 1u);
}

TEST_F(PosBillingTest, SignedOutWithQueuedBillsTheTextsCountThem)
{
    // Takes the place of the success answer from SetUp, so each bill paid below stays queued.
    server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(503, R"({"detail": "busy"})"));
    open_signed_in();
    ProductCard *chai = window->findChild<ProductCard *>(QStringLiteral("productCard"));
    ASSERT_NE(chai, nullptr);
    for (int i = 0; i < 2; ++i) {
        QTest::mousePress(chai, Qt::LeftButton);
        pay();
        // The run's report replaces "Syncing …".
        ASSERT_TRUE(QTest::qWaitFor([this] { return !status().startsWith(QStringLiteral("Syncing")); }))
            << status().toStdString();
    }
    window->refresh_sync_badge();
    EXPECT_EQ(nth<MoreMenuRow>(*window, "moreMenuRow", 0)->title(), QStringLiteral("Sync data (2 pending)"));
    EXPECT_EQ(child<QPushButton>(*window, "moreMenuBtn")->toolTip(), QStringLiteral("Sync data (2 pending)"));

    // Signing out keeps the queue: the same two bills are counted before it, in its message and in
    // the refused sync after it.
    window->logout();
    EXPECT_EQ(status(), QStringLiteral("Signed out — 2 bill(s) waiting to sync after next login"));
    child<QPushButton>(*window, "moreMenuBtn")->click();
    QTest::mousePress(nth<MoreMenuRow>(*window, "moreMenuRow", 0), Qt::LeftButton); // sync now
    EXPECT_EQ(status(), QStringLiteral("2 bill(s) not synced — login required"));
}

} // namespace
} // namespace brewnest
