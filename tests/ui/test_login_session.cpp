/*
 * Runs the shop window against a scripted HTTP server and checks signing in, resuming a stored
 * session at start, signing out and being sent back to the login page. Stored settings, the token
 * and the scripted answers for a resumed session have to be in place before open_window(), because
 * the start-up bootstrap reads them. The tests then compare what the window shows, what the
 * database keeps for the next start, and which requests reached the server.
 */
#include "shell_fixture.h"

#include "i18n/catalogue.h"

namespace brewnest::testing {
namespace {

// Checks made through this follow the catalogue when a wording changes; the literal texts
// elsewhere pin the wording itself.
QString catalogue(const char *key)
{
    return brewnest::tr(key);
}

TEST_F(ShellTest, StartsOnTheLoginPageUntilTheBootstrapRuns)
{
    // Built directly instead of through open_window(), so the state before the bootstrap can be
    // checked: the bootstrap needs the event loop, which first runs in the wait below.
    window = std::make_unique<PosWindow>(*db, QString::fromStdString(tmp.file("receipts")));
    EXPECT_TRUE(on_login_page());
    EXPECT_EQ(status(), QStringLiteral("Login required"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TilloWave POS"));
    EXPECT_EQ(window->minimumSize(), QSize(1024, 660));
    ASSERT_TRUE(QTest::qWaitFor([this] { return status() != QStringLiteral("Login required"); }));
    EXPECT_EQ(status(), QStringLiteral("Login required to take orders"));
    EXPECT_TRUE(on_login_page());
}

TEST_F(ShellTest, LoginStoresTheSessionAndShowsTheWorkspace)
{
    db->set_setting("shop_name", "Old name");
    open_window();
    LoginPage *page = login_page();
    child<QLineEdit>(*page, "loginUsername")->setText(QStringLiteral("  ravi.k  "));
    // The shop list is filled after the username is entered, so the click has to wait for it. The
    // test picks no entry and expects S1.
    ASSERT_TRUE(QTest::qWaitFor([page] { return child<QComboBox>(*page, "loginShop")->count() == 2; }));
    child<QLineEdit>(*page, "loginPassword")->setText(QStringLiteral(" pass word "));
    child<QPushButton>(*page, "payBtn")->click();

    // No wait follows the click: the sign-in is done by the time click() returns.
    EXPECT_FALSE(on_login_page());
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_EQ(status(), QStringLiteral("Online — logged in as cashier"));
    EXPECT_EQ(db->get_setting("shop_id", ""), "S1");
    EXPECT_EQ(db->get_setting("username", ""), "ravi.k");
    EXPECT_EQ(window->current_user(), "ravi.k");
    EXPECT_EQ(db->get_setting("api_url", ""), server.base_url());
    EXPECT_EQ(db->get_setting("pos_role", ""), "cashier");
    EXPECT_EQ(db->get_setting("shop_name", ""), "Chai Point");
    EXPECT_EQ(db->get_setting("receipt_template", ""), "gst_cgst_sgst");
    EXPECT_EQ(db->load_session_token(), std::optional<std::string>("tok-1"));
    EXPECT_EQ(db->list_items().size(), 1u);
    EXPECT_TRUE(child<QLineEdit>(*page, "loginPassword")->text().isEmpty());
    EXPECT_EQ(welcome()->text(), QStringLiteral("ravi.k · Chai Point"));
    EXPECT_EQ(welcome()->toolTip(), QStringLiteral("ravi.k (cashier) · Chai Point"));

    const auto logins = server.requests_to("/api/v1/auth/cashier/login");
    ASSERT_EQ(logins.size(), 1u);
    const auto body = nlohmann::json::parse(logins[0].body);
    EXPECT_EQ(body["shop_id"], "S1");
    EXPECT_EQ(body["username"], "ravi.k");
    EXPECT_EQ(body["password"], " pass word ") << "passwords are sent as typed";
}

TEST_F(ShellTest, LoginWithQueuedBillsSaysItSyncs)
{
    queue_bills(2);
    open_window();
    // A status message replaces the one before, so they are recorded as they come. The sign-in
    // message is last but one, ahead of the progress line of the sync.
    QStringList shown;
    QObject::connect(
        window->statusBar(), &QStatusBar::messageChanged, [&shown](const QString &text) { shown << text; });
    sign_in();
    // The sync that the login starts then replaces the line with its progress.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(
        shown.at(shown.size() - 2), QStringLiteral("Online — logged in as cashier. Syncing 2 bill(s)..."));
    EXPECT_EQ(status(), QStringLiteral("Syncing 2 bill(s)..."));
}

TEST_F(ShellTest, MenuWithoutShopNameOrFailingDownloadDoesNotStopLogin)
{
    // The menu names no shop, and the setting must come out as Tea Shop rather than blank.
    serve_menu("");
    open_window();
    sign_in();
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_EQ(db->get_setting("shop_name", ""), "Tea Shop");

    window->logout();
    server.answer("GET", "/api/v1/shops/S1/menu", ScriptedAnswer::json(500, "{}"));
    // Stored after the first sign-in, which set another name: the failed download must leave this
    // one alone.
    db->set_setting("shop_name", "Kept");
    sign_in();
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_EQ(db->get_setting("shop_name", ""), "Kept");
}

// A menu with a bad member signs in all the same, keeps the menu this PC had and says why.
TEST_F(ShellTest, RefusedMenuKeepsTheLocalMenuAndTheStatusSaysWhy)
{
    open_window();
    sign_in();
    const auto before = db->list_items();
    window->logout();
    nlohmann::ordered_json menu = demo_menu_json("Chai Point");
    // The refused price sits at index 0 of both arrays; the message counts from one and so names
    // item 1 of category 1.
    menu["categories"][0]["items"][0]["price"] = "1e999999";
    server.answer("GET", "/api/v1/shops/S1/menu", ScriptedAnswer::json(200, menu.dump()));
    sign_in();
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_TRUE(
        status().startsWith(QStringLiteral("Menu from the service not applied: item 1 of category 1")))
        << status().toStdString();
    EXPECT_TRUE(status().endsWith(QStringLiteral("price must be a plain decimal number such as 12.50")));
    const auto after = db->list_items();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].price, before[i].price);
}

TEST_F(ShellTest, EachLoginFailureShowsItsMessage)
{
    RefusingPort closed;
    // Status 0 marks the case that goes to the closed port instead of the scripted server. A 401
    // shows a fixed text in place of the service's detail, the 403 and 429 cases show the detail
    // with outer blanks removed, and a detail that is a list or a body that is no JSON falls back
    // to the general message.
    const struct {
        const char *what;
        int status;
        const char *body;
        QString message;
    } cases[] = {
        { "refused", 401, R"({"detail": "bad password"})",
            QStringLiteral("Wrong shop, username, or password.") },
        { "detail", 403, R"({"detail": "  Shop disabled  "})", QStringLiteral("Shop disabled") },
        { "throttled", 429, R"({"detail": "Too many failed sign-in attempts. Try again in 30 seconds."})",
            QStringLiteral("Too many failed sign-in attempts. Try again in 30 seconds.") },
        { "detail list", 422, R"({"detail": [{"msg": "field required"}]})",
            QStringLiteral("Login failed. Please try again.") },
        { "no json", 500, "oops", QStringLiteral("Login failed. Please try again.") },
        { "markup", 403, R"({"detail": "<b>Closed</b>"})", QStringLiteral("<b>Closed</b>") },
        { "unreachable", 0, "", QStringLiteral("Cannot reach the server. Check the internet connection.") },
    };
    open_window();
    for (const auto &c : cases) {
        server.answer("POST", "/api/v1/auth/cashier/login", ScriptedAnswer::json(c.status, c.body));
        const std::string url = c.status == 0 ? closed.base_url() : server.base_url();
        // Called directly, past the form and its shop list; the members are address, shop, user
        // and password.
        window->attempt_login({ url, "S9", "meena", "pw" });

        EXPECT_TRUE(on_login_page()) << c.what;
        EXPECT_FALSE(window->is_logged_in()) << c.what;
        EXPECT_EQ(status(), QStringLiteral("Login failed")) << c.what;
        // isHidden() tells whether the label itself was hidden, whatever the state of the window
        // around it.
        EXPECT_FALSE(child<QLabel>(*login_page(), "loginError")->isHidden()) << c.what;
        EXPECT_EQ(child<QLabel>(*login_page(), "loginError")->text(), c.message) << c.what;
        EXPECT_EQ(child<QLabel>(*login_page(), "loginError")->textFormat(), Qt::PlainText) << c.what;
        EXPECT_TRUE(child<QPushButton>(*login_page(), "payBtn")->isEnabled()) << c.what;
        EXPECT_EQ(db->load_session_token(), std::nullopt) << c.what;
        // What was typed stays for the next start.
        EXPECT_EQ(db->get_setting("shop_id", ""), "S9") << c.what;
        EXPECT_EQ(db->get_setting("username", ""), "meena") << c.what;
        EXPECT_EQ(db->get_setting("api_url", ""), url) << c.what;
    }
}

TEST_F(ShellTest, IncompleteFormIsRefusedOnThePage)
{
    open_window();
    LoginPage *page = login_page();
    child<QLineEdit>(*page, "loginUsername")->setText(QStringLiteral("ravi"));
    child<QLineEdit>(*page, "loginPassword")->setText(QStringLiteral("pw"));
    // Clicked at once, without the wait for the shop list that the successful login needs, so the
    // form has no shop.
    child<QPushButton>(*page, "payBtn")->click();
    EXPECT_EQ(child<QLabel>(*page, "loginError")->text(), catalogue("login.need_all"));
    EXPECT_FALSE(child<QLabel>(*page, "loginError")->isHidden());
    EXPECT_TRUE(server.requests_to("/api/v1/auth/cashier/login").empty());
}

TEST_F(ShellTest, BootstrapResumesWhenTheServiceAnswers)
{
    db->set_setting("shop_id", "S1");
    // The capital letter must not matter: is_owner() below is true for it.
    db->set_setting("pos_role", "Owner");
    db->set_setting("username", "anita");
    db->set_setting("shop_name", "Stored Shop");
    db->save_session_token("tok-stored");
    serve_menu("");
    open_window();

    EXPECT_FALSE(on_login_page());
    EXPECT_EQ(status(), QStringLiteral("Online"));
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_TRUE(window->is_owner());
    EXPECT_TRUE(tab_visible(1));
    EXPECT_EQ(db->get_setting("shop_name", ""), "Stored Shop")
        << "a menu without a name keeps the stored one";
    // One menu request with the stored token both tries the token and fetches the menu.
    const auto menus = server.requests_to("/api/v1/shops/S1/menu");
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].header("authorization"), "Bearer tok-stored");
}

// Every sale works offline: a counter restarted without the internet bills on with the stored
// role and menu.
TEST_F(ShellTest, BootstrapWithoutTheServiceKeepsTheSessionOffline)
{
    RefusingPort closed;
    // Nothing answers at this address, which counts as being offline; the refusal in the next test
    // is an answer and ends the session.
    db->set_setting("api_url", closed.base_url());
    db->set_setting("shop_id", "S1");
    db->set_setting("pos_role", "manager");
    db->save_session_token("tok-stored");
    open_window();

    EXPECT_FALSE(on_login_page());
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_TRUE(window->can_admin());
    EXPECT_TRUE(tab_visible(2));
    EXPECT_EQ(status(), QStringLiteral("Offline — billing on this PC; bills sync when the service is back"));
    EXPECT_EQ(db->load_session_token(), std::optional<std::string>("tok-stored"));
}

// Only a service that refuses the token ends the stored session; queued bills wait for the next
// sign-in.
TEST_F(ShellTest, BootstrapDropsTheSessionTheServiceRefuses)
{
    db->set_setting("shop_id", "S1");
    db->save_session_token("tok-old");
    // These two must still be in the queue at the end: the refused token costs no bills.
    queue_bills(2);
    server.answer("GET", "/api/v1/shops/S1/menu",
        ScriptedAnswer::json(401, R"({"detail": "Invalid or expired token"})"));
    open_window();

    EXPECT_TRUE(on_login_page());
    EXPECT_FALSE(window->is_logged_in());
    EXPECT_EQ(db->load_session_token(), std::nullopt);
    EXPECT_EQ(db->pending_sync().size(), 2u);
}

TEST_F(ShellTest, BootstrapNeedsAShopId)
{
    // A stored token is not enough: without a shop id the bootstrap stays on the login page and
    // does not even ask for /health.
    db->save_session_token("tok-stored");
    open_window();
    EXPECT_TRUE(on_login_page());
    EXPECT_TRUE(server.requests_to("/health").empty());
}

TEST_F(ShellTest, LogoutForgetsTheSessionAndCountsWaitingBills)
{
    answer_login("owner");
    open_window();
    // Both rounds use one window, so the second also shows that signing in works after a sign-out.
    for (int queued : { 0, 2 }) {
        sign_in();
        ASSERT_TRUE(tab_visible(1));
        // Queued after the sign-in, since that starts a sync of bills already waiting; this way
        // the count in the message is the 2 put in here.
        queue_bills(queued);
        window->logout();
        EXPECT_EQ(status(),
            queued ? QStringLiteral("Signed out — 2 bill(s) waiting to sync after next login")
                   : QStringLiteral("Signed out"));
        EXPECT_TRUE(on_login_page());
        EXPECT_FALSE(window->is_logged_in());
        EXPECT_FALSE(tab_visible(1));
        EXPECT_FALSE(tab_visible(2));
        // The role falls back to cashier, so no owner rights are left for whoever comes next.
        EXPECT_EQ(db->get_setting("pos_role", ""), "cashier");
        EXPECT_EQ(db->load_session_token(), std::nullopt);
        EXPECT_TRUE(window->cart.lines.empty());
        // The next login page is prefilled.
        EXPECT_EQ(db->get_setting("shop_id", ""), "S1");
    }
}

TEST_F(ShellTest, RequireLoginExplainsOnlyWhenItLeavesTheWorkspace)
{
    open_window();
    EXPECT_FALSE(window->require_login()) << "on the login page: no box";

    sign_in();
    EXPECT_TRUE(window->require_login());

    // A refused login from the workspace forgets the session and leaves the page as it is.
    server.answer("POST", "/api/v1/auth/cashier/login", ScriptedAnswer::json(401, R"({"detail": "no"})"));
    sign_in();
    // This is the state require_login() has to explain: the workspace is showing but nobody is
    // signed in.
    ASSERT_FALSE(on_login_page());
    ASSERT_FALSE(window->is_logged_in());
    // The answer must be lined up before the call, as the message box blocks until it is closed.
    answers.box();
    EXPECT_FALSE(window->require_login());
    EXPECT_EQ(answers.last().title, QStringLiteral("Login required"));
    EXPECT_EQ(answers.last().text, QStringLiteral("Please log in before taking orders."));
    EXPECT_TRUE(on_login_page());
}

} // namespace
} // namespace brewnest::testing
