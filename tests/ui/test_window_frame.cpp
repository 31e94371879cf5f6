/*
 * Drives the main window and the login page through a scripted server and a local database, and
 * checks what they show. The window tests open the window, script a login, sign in and then read
 * tabs, labels and timers; the login tests build a page directly over saved settings. Settings and
 * login answers have to be in place before the step that reads them, because the widgets take them
 * up at construction, sign-in or an explicit refresh.
 */
#include "shell_fixture.h"

#include "i18n/catalogue.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brewnest::testing {
namespace {

// These are tab indexes, so they must follow the order in which the window adds its tabs; the
// tabText checks below pin that order.
enum { BILLING = 0, LIVE_SALES = 1, ADMIN = 2 };

// Expected texts come from the same catalogue the widgets use, so a changed wording does not break
// the tests.
QString catalogue(const char *key, const NamedValues &values = {})
{
    return values.empty() ? brewnest::tr(key) : brewnest::tr(key, values);
}

TEST_F(ShellTest, ServiceRolesDecideTheTabs)
{
    // Case and a "Role." prefix do not matter: "OWNER" and "Role.MANAGER" get their tabs. A role
    // outside the known ones, such as "superadmin", gets no more than a cashier.
    const struct {
        const char *role;
        bool live_sales, admin;
    } cases[] = { { "owner", true, true }, { "OWNER", true, true }, { "manager", false, true },
        { "Role.MANAGER", false, true }, { "cashier", false, false }, { "superadmin", false, false },
        { "auditor", false, false }, { "", false, false } };
    open_window();
    // One window serves all the rows, so each sign-in must also undo the tabs that the role before
    // it had.
    for (const auto &c : cases) {
        answer_login(c.role);
        sign_in();
        ASSERT_TRUE(window->is_logged_in()) << c.role;
        EXPECT_TRUE(tab_visible(BILLING)) << c.role;
        EXPECT_EQ(tab_visible(LIVE_SALES), c.live_sales) << c.role;
        EXPECT_EQ(tab_visible(ADMIN), c.admin) << c.role;
        // is_owner() goes with the Live sales tab and can_admin() with the Admin tab, so the
        // table's two flags check both.
        EXPECT_EQ(window->is_owner(), c.live_sales) << c.role;
        EXPECT_EQ(window->can_admin(), c.admin) << c.role;
        window->logout();
    }
}

TEST_F(ShellTest, RoleChangeMovesOffTabsTheRoleMayNotSee)
{
    open_window();
    answer_login("owner");
    sign_in();
    tabs()->setCurrentIndex(ADMIN);
    // Applying the role again must not reset a tab that is still allowed.
    window->apply_role_ui();
    EXPECT_EQ(tabs()->currentIndex(), ADMIN) << "an owner keeps the current tab";

    // There is no logout between these sign-ins: the current tab becomes forbidden under the user,
    // and the window has to leave it for Billing.
    tabs()->setCurrentIndex(LIVE_SALES);
    answer_login("manager");
    sign_in();
    EXPECT_EQ(tabs()->currentIndex(), BILLING);

    tabs()->setCurrentIndex(ADMIN);
    answer_login("cashier");
    sign_in();
    EXPECT_EQ(tabs()->currentIndex(), BILLING);
}

TEST_F(ShellTest, WelcomePillFallsBackToShopIdThenPos)
{
    open_window();
    // The label is fetched once and read after each refresh, so the window must update it in place
    // and not replace it.
    const QLabel *welcome = this->welcome();
    EXPECT_EQ(welcome->text(), QStringLiteral("POS"));
    EXPECT_EQ(welcome->toolTip(), QStringLiteral("POS"));

    // A saved setting does not reach the label by itself; apply_ui_language() reads the settings
    // again.
    db->set_setting("shop_id", "S7");
    window->apply_ui_language();
    EXPECT_EQ(welcome->text(), QStringLiteral("S7"));

    // With both names saved the shop id is no longer shown, and only the tool tip adds the role.
    db->set_setting("username", "anita");
    db->set_setting("shop_name", "Anita Tea");
    window->apply_ui_language();
    EXPECT_EQ(welcome->text(), QStringLiteral("anita · Anita Tea"));
    EXPECT_EQ(welcome->toolTip(), QStringLiteral("anita (cashier) · Anita Tea"));
    EXPECT_FALSE(child<QFrame>(*window, "userPill")->isHidden());
}

TEST_F(ShellTest, PendingCountCoversBillsAndVoids)
{
    open_window();
    window->refresh_sync_badge();
    EXPECT_EQ(child<QPushButton>(*window, "moreMenuBtn")->toolTip(), catalogue("pos.more"));

    // Three queued bills and one void make 4: the voided bill still counts as a bill to send, and
    // its void counts besides.
    queue_bills(3);
    const auto bills = db->list_recent_bills();
    ASSERT_FALSE(bills.empty());
    db->void_bill(bills.front().local_id, "duplicate", "owner", true);
    EXPECT_EQ(window->pending_bill_count(), 4);
    window->refresh_sync_badge();
    EXPECT_EQ(child<QPushButton>(*window, "moreMenuBtn")->toolTip(),
        catalogue("pos.sync_data_pending", { { "count", QStringLiteral("4") } }));
}

TEST_F(ShellTest, BillingFrameCarriesTheThemedNames)
{
    open_window();
    const auto *panel = child<QFrame>(*window, "orderPanel");
    EXPECT_EQ(panel->minimumWidth(), 440);
    EXPECT_EQ(panel->maximumWidth(), 480);
    EXPECT_EQ(child<QLabel>(*panel, "sectionTitle")->text(), catalogue("pos.current_order"));
    EXPECT_EQ(child<QLabel>(*panel, "totalBig")->text(), QStringLiteral("₹0.00"));
    EXPECT_EQ(child<QLineEdit>(*window, "posSearch")->placeholderText(), catalogue("pos.search"));
    const auto *more = child<QPushButton>(*window, "moreMenuBtn");
    EXPECT_EQ(more->text(), QStringLiteral("☰"));
    EXPECT_EQ(more->size(), QSize(36, 36));

    const QList<QPushButton *> modes = panel->findChildren<QPushButton *>(QStringLiteral("payMode"));
    ASSERT_EQ(modes.size(), 3);
    // The group is checked for null before it is used; a shared exclusive group is what keeps just
    // one payment mode checked.
    ASSERT_NE(modes[0]->group(), nullptr);
    EXPECT_TRUE(modes[0]->group()->exclusive());
    EXPECT_TRUE(modes[0]->isChecked());
    for (QPushButton *mode : modes)
        EXPECT_EQ(mode->group(), modes[0]->group());
    // Index 2 relies on findChildren() giving the buttons in the order they were added to the
    // panel.
    EXPECT_EQ(modes[2]->toolTip(), catalogue("pos.comp_tooltip"));

    // Cart rows go above the stretch that ends the list.
    const auto *list = child<QScrollArea>(*panel, "")->widget()->layout();
    // An empty list would make the index below -1.
    ASSERT_GE(list->count(), 1);
    EXPECT_NE(list->itemAt(list->count() - 1)->spacerItem(), nullptr);

    EXPECT_EQ(tabs()->tabText(BILLING), QStringLiteral("Billing"));
    EXPECT_EQ(tabs()->tabText(LIVE_SALES), QStringLiteral("Live sales"));
    EXPECT_EQ(tabs()->tabText(ADMIN), QStringLiteral("Admin"));
    EXPECT_EQ(child<QPushButton>(*tabs()->cornerWidget(), "ghostBtn")->text(), catalogue("pos.logout"));
    // Intervals are in milliseconds: 15 s for the sync timer and 3 s for the pending timer.
    EXPECT_EQ(window->sync_timer.interval(), 15000);
    EXPECT_TRUE(window->sync_timer.isActive());
    EXPECT_EQ(window->pending_timer.interval(), 3000);
}

// These tests need only the page and the database, so they never open the window.
class LoginPageTest : public ShellTest {
protected:
    // The page reads the settings while it is built, so a test saves them first.
    std::unique_ptr<LoginPage> make_page() { return std::make_unique<LoginPage>(*db); }
    std::size_t lookups() const { return server.requests_to("/api/v1/auth/shops-by-phone").size(); }
};

TEST_F(LoginPageTest, PrefillRules)
{
    db->set_setting("username", "cashier");
    // The temporary page lives until the end of the statement, long enough for the pointer that
    // child() returns.
    EXPECT_TRUE(child<QLineEdit>(*make_page(), "loginUsername")->text().isEmpty());

    // The saved address is not taken over: the hidden field and values() both give
    // DEFAULT_API_URL.
    db->set_setting("api_url", "http://localhost:8000");
    db->set_setting("username", "anita99");
    db->set_setting("shop_id", "S2");
    auto page = make_page();
    EXPECT_EQ(child<QLineEdit>(*page, "loginUsername")->text(), QStringLiteral("anita99"));
    EXPECT_EQ(child<QLineEdit>(*page, "loginApiUrl")->text(), QString::fromLatin1(DEFAULT_API_URL));
    EXPECT_TRUE(child<QLineEdit>(*page, "loginApiUrl")->isHidden());
    EXPECT_EQ(child<QLineEdit>(*page, "loginPassword")->echoMode(), QLineEdit::Password);
    // Before a lookup has answered, the saved shop is the one entry to show, and it cannot be
    // changed.
    EXPECT_FALSE(child<QComboBox>(*page, "loginShop")->isEnabled());
    EXPECT_EQ(child<QComboBox>(*page, "loginShop")->currentText(), QStringLiteral("S2"));
    EXPECT_EQ(page->values().api_url, DEFAULT_API_URL);
}

TEST_F(LoginPageTest, PrefilledNameLooksShopsUpOnce)
{
    db->set_setting("username", "anita99");
    db->set_setting("shop_id", "S2");
    auto page = make_page();
    // Building the page sends nothing by itself; the request goes out once the event loop runs in
    // the wait below.
    EXPECT_EQ(lookups(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QComboBox>(*page, "loginShop")->count() == 2; }));
    EXPECT_TRUE(child<QComboBox>(*page, "loginShop")->isEnabled());
    EXPECT_EQ(child<QComboBox>(*page, "loginShop")->itemText(0), QStringLiteral("S1 — Chai Point"));
    EXPECT_EQ(child<QComboBox>(*page, "loginShop")->itemText(1), QStringLiteral("S2 — S2"));
    EXPECT_EQ(child<QComboBox>(*page, "loginShop")->currentIndex(), 1) << "the saved shop is preselected";
    EXPECT_EQ(page->values().shop_id, "S2");
    // Exactly one request shows that prefilling the name and the start-up lookup do not each ask.
    const auto asked = server.requests_to("/api/v1/auth/shops-by-phone");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].params.at("phone"), "anita99");
}

TEST_F(LoginPageTest, LookupWaitsForSixCharactersAndTheDebounce)
{
    auto page = make_page();
    QLineEdit *name = child<QLineEdit>(*page, "loginUsername");
    name->setText(QStringLiteral("98765"));
    // The timer starts for a short name too; the length is checked when it fires, after 450 ms.
    EXPECT_TRUE(child<QTimer>(*page, "shopLookup")->isActive());
    EXPECT_EQ(child<QTimer>(*page, "shopLookup")->interval(), 450);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child<QTimer>(*page, "shopLookup")->isActive(); }));
    EXPECT_EQ(lookups(), 0u) << "five characters never ask the service";

    name->setText(QStringLiteral("987654"));
    EXPECT_EQ(lookups(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookups() == 1; }));
    EXPECT_EQ(child<QComboBox>(*page, "loginShop")->currentIndex(), 0)
        << "without a saved shop the first entry is taken";

    // setText() does not emit editingFinished, so the test does. The count is read with no wait,
    // so the request must be out before the emit returns.
    emit name->editingFinished();
    EXPECT_EQ(lookups(), 2u) << "leaving the field looks up at once";
}

TEST_F(LoginPageTest, FailedLookupFallsBackToTheSavedShop)
{
    db->set_setting("shop_id", "S5");
    auto page = make_page();
    // An error status and a good answer with no shops must end alike: one disabled entry holding
    // the saved S5.
    for (int status : { 404, 200 }) {
        server.answer(
            "GET", "/api/v1/auth/shops-by-phone", ScriptedAnswer::json(status, status == 200 ? "[]" : "{}"));
        child<QLineEdit>(*page, "loginUsername")->setText(QStringLiteral("9876543210"));
        emit child<QLineEdit>(*page, "loginUsername")->editingFinished();
        EXPECT_FALSE(child<QComboBox>(*page, "loginShop")->isEnabled()) << status;
        ASSERT_EQ(child<QComboBox>(*page, "loginShop")->count(), 1) << status;
        EXPECT_EQ(child<QComboBox>(*page, "loginShop")->currentData().toString(), QStringLiteral("S5"))
            << status;
        // Setting the same text again is no change to a QLineEdit, so the field is emptied for the
        // second round to count as typing.
        child<QLineEdit>(*page, "loginUsername")->clear();
    }
}

TEST_F(LoginPageTest, BusyStateAndErrorLine)
{
    auto page = make_page();
    page->set_busy(true);
    EXPECT_FALSE(child<QPushButton>(*page, "payBtn")->isEnabled());
    EXPECT_EQ(child<QPushButton>(*page, "payBtn")->text(), catalogue("login.signing_in"));
    page->set_busy(false);
    EXPECT_EQ(child<QPushButton>(*page, "payBtn")->text(), catalogue("login.button"));
    // isHidden() reads the label's own state, whereas isVisible() would be false for any child of
    // a page that is not on screen.
    EXPECT_TRUE(child<QLabel>(*page, "loginError")->isHidden());
    page->show_error(QStringLiteral("No"));
    EXPECT_FALSE(child<QLabel>(*page, "loginError")->isHidden());
    page->clear_error();
    EXPECT_TRUE(child<QLabel>(*page, "loginError")->isHidden());
    EXPECT_TRUE(child<QLabel>(*page, "loginError")->text().isEmpty());

    bool exit_asked = false;
    QObject::connect(page.get(), &LoginPage::exit_requested, [&] { exit_asked = true; });
    child<QPushButton>(*page, "ghostBtn")->click();
    EXPECT_TRUE(exit_asked);
}

} // namespace
} // namespace brewnest::testing
