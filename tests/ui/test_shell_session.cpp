// The window's session against a real tillowave-cloud: a counter restarted while the internet is
// down bills on and syncs when the service is back; a token the service refuses then asks for a
// sign-in with the queued bills kept. And what the window tells the cashier around the session:
// the counter closed earlier today, a store failing after a sale, names shown as typed.
#include "shell_fixture.h"

#include "db_conn.h"
#include "demo_cloud.h"
#include "session_login.h"
#include "workflows/session.h"

#include <QTest>
#include <QTextDocument>
#include <gmock/gmock.h>

#include <algorithm>

namespace brewnest {
namespace {

using testing::DemoCloudTest;
using testing::ScriptedAnswer;

class OfflineStartTest : public DemoCloudTest {
protected:
    void SetUp() override
    {
        DemoCloudTest::SetUp();
        if (IsSkipped())
            return;
        db = std::make_unique<LocalDB>(dir.file("pos/brewnest.db"));
        db->set_setting("api_url", cloud.base_url());
    }

    // Starts the program on the database: the window and its session bootstrap.
    void start()
    {
        window = std::make_unique<PosWindow>(*db, QString::fromStdString(dir.file("receipts")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return status() != QStringLiteral("Login required"); }));
    }

    // Signs the cashier in once, then the PC is switched off.
    void sign_in_and_switch_off()
    {
        start();
        window->attempt_login(
            { cloud.base_url(), testing::DEMO_SHOP, testing::DEMO_CASHIER, testing::DEMO_PASSWORD });
        ASSERT_TRUE(window->is_logged_in());
        window.reset();
    }

    void sell_a_tea()
    {
        const auto tea = db->find_item_by_name("SMALL TEA");
        ASSERT_TRUE(tea);
        Cart cart;
        cart.add(tea->id, tea->name, Decimal::parse(tea->price));
        db->save_bill(cart, "cash", std::nullopt, std::nullopt, testing::DEMO_CASHIER);
    }

    // The sync timer's next tick, at once.
    void tick_soon() { window->sync_timer.setInterval(50); }

    bool on_login_page() const
    {
        return qobject_cast<QStackedWidget *>(window->centralWidget())->currentWidget()
            == window->findChild<LoginPage *>();
    }
    QString status() const { return window->statusBar()->currentMessage(); }

    std::unique_ptr<LocalDB> db;
    std::unique_ptr<PosWindow> window;
};

TEST_F(OfflineStartTest, ARestartWithoutTheServiceBillsOnAndSyncsOnceItIsBack)
{
    sign_in_and_switch_off();
    const int port = cloud.port();
    cloud.stop();

    start();
    EXPECT_FALSE(on_login_page());
    EXPECT_TRUE(window->is_logged_in());
    EXPECT_EQ(status(), QString::fromStdString(offline_status_text()));
    sell_a_tea();
    EXPECT_EQ(db->pending_sync().size(), 1u);

    cloud.start(port);
    tick_soon();
    QTRY_VERIFY_WITH_TIMEOUT(db->pending_sync().empty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Synced 1. All bills up to date"), 10000);
    EXPECT_FALSE(on_login_page());
    const auto summary = signed_in(testing::DEMO_OWNER)->fetch_summary(testing::DEMO_SHOP);
    EXPECT_EQ(summary["bill_count"], 1);
}

TEST_F(OfflineStartTest, ATokenTheServiceRefusesAsksForASignInAndKeepsTheQueue)
{
    sign_in_and_switch_off();
    const int port = cloud.port();
    cloud.stop();
    db->save_session_token("token-the-service-never-gave");

    start();
    ASSERT_TRUE(window->is_logged_in());
    sell_a_tea();
    QStringList shown;
    QObject::connect(
        window->statusBar(), &QStatusBar::messageChanged, [&shown](const QString &text) { shown << text; });

    cloud.start(port);
    tick_soon();
    QTRY_VERIFY_WITH_TIMEOUT(on_login_page(), 30000);
    EXPECT_FALSE(window->is_logged_in());
    EXPECT_EQ(db->load_session_token(), std::nullopt);
    EXPECT_EQ(db->pending_sync().size(), 1u);
    const auto refused = std::find_if(shown.begin(), shown.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Sign-in refused by the service — please log in again"));
    });
    ASSERT_NE(refused, shown.end()) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(refused->endsWith(QStringLiteral("1 bill(s) waiting to sync after next login")))
        << refused->toStdString();

    window->attempt_login(
        { cloud.base_url(), testing::DEMO_SHOP, testing::DEMO_CASHIER, testing::DEMO_PASSWORD });
    QTRY_VERIFY_WITH_TIMEOUT(db->pending_sync().empty(), 30000);
}

class ShellNoticesTest : public testing::ShellTest {
protected:
    void open_signed_in()
    {
        open_window();
        sign_in();
        ASSERT_FALSE(on_login_page());
        window->show();
    }

    // Rings up a chai and pays; the receipt box is answered, any box after it recorded and closed.
    void pay_a_chai()
    {
        answers.clear();
        answers.box();
        const auto chai = db->find_item_by_name("Masala Chai");
        window->cart.add(chai->id, chai->name, Decimal::parse(chai->price));
        window->findChild<QFrame *>(QStringLiteral("orderPanel"))
            ->findChild<QPushButton *>(QStringLiteral("payBtn"))
            ->click();
    }
};

// After the counter was closed, the next bill tells the cashier once that a new close is needed.
TEST_F(ShellNoticesTest, TheFirstBillAfterACloseSaysTheCounterIsClosedOnce)
{
    server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    open_signed_in();
    pay_a_chai();
    EXPECT_EQ(answers.last().title, QStringLiteral("Receipt")) << "no close yet: no word";

    CounterClose close;
    close.biz_date = db->biz_date_key();
    close.cashier = "ravi";
    close.counted_cash = Decimal(20);
    db->save_counter_close(close);
    pay_a_chai();
    EXPECT_EQ(answers.last().title, QStringLiteral("Counter closed"));
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("The counter is closed for today.")))
        << answers.last().text.toStdString();

    pay_a_chai();
    EXPECT_EQ(answers.last().title, QStringLiteral("Receipt")) << "told once";
}

// A store that fails after the bill was saved is told under "Bill saved", not thrown at Qt.
TEST_F(ShellNoticesTest, AStoreFailureAfterTheBillIsToldAndTheBillKept)
{
    server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    open_signed_in();
    brewnest::testing::db_conn(*db).exec("DROP TABLE counter_closes");
    pay_a_chai();
    EXPECT_EQ(answers.last().title, QStringLiteral("Bill saved"));
    EXPECT_THAT(answers.last().text.toStdString(), ::testing::HasSubstr("counter_closes"));
    EXPECT_EQ(db->list_recent_bills().size(), 1u);
}

// The user pill shows the shop and user names as typed, in its text and its tooltip.
TEST_F(ShellNoticesTest, TheUserPillShowsMarkupAsTyped)
{
    serve_menu("<img src=\"/etc/hosts\" width=\"600\"><b>Chai</b>");
    open_window();
    sign_in("<b>ravi</b>");
    QLabel *pill = welcome();
    EXPECT_EQ(pill->textFormat(), Qt::PlainText);
    EXPECT_EQ(
        pill->text(), QStringLiteral("<b>ravi</b> · <img src=\"/etc/hosts\" width=\"600\"><b>Chai</b>"));
    // Shown as rich text, the escaped tooltip reads exactly as the names were typed.
    QTextDocument shown;
    shown.setHtml(pill->toolTip());
    EXPECT_EQ(shown.toPlainText(),
        QStringLiteral("<b>ravi</b> (cashier) · <img src=\"/etc/hosts\" width=\"600\"><b>Chai</b>"));
}

} // namespace
} // namespace brewnest
