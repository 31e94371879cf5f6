#include "billing_fixture.h"

#include "db_conn.h"
#include "test_http_server.h"
#include "ui/billing/more_menu.h"
#include "ui/billing/more_menu_actions.h"
#include "ui/billing/sync_worker.h"

#include <SQLiteCpp/Statement.h>

#include <QSignalSpy>
#include <QTest>

namespace brewnest {
namespace {

using testing::BillingTest;
using testing::close_next_box;
using testing::ScriptedAnswer;
using testing::SeenBox;
using testing::TestHttpServer;

constexpr char BILLS_PATH[] = "/api/v1/shops/shop-1/bills/sync";

class SyncTest : public BillingTest {
protected:
    void SetUp() override { host.client = std::make_shared<ApiClient>(server.base_url(), "token-1"); }

    void sell(const char *name = "Masala Tea")
    {
        Cart cart;
        cart.add(std::nullopt, name, Decimal(20));
        db.save_bill(cart, "cash");
    }

    // Waits for the run's result to reach the GUI thread.
    void wait_for_report(QSignalSpy &reported, int count = 1)
    {
        QTRY_COMPARE_WITH_TIMEOUT(reported.count(), count, 20000);
    }

    TestHttpServer server;
    BackgroundSync sync{db, host};
};

TEST_F(SyncTest, NothingQueuedChangesNothing)
{
    sync.trigger_sync();
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(sync.worker(), nullptr);
    EXPECT_EQ(host.badge_refreshes, 1);
}

TEST_F(SyncTest, SignedOutItSaysHowManyWaitForALogin)
{
    sell();
    sell();
    sell();
    host.logged_in = false;
    sync.trigger_sync();
    EXPECT_EQ(host.last_status(), QStringLiteral("3 bill(s) not synced — login required"));
    EXPECT_EQ(sync.worker(), nullptr);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncTest, ASlowRunIsNotJoinedByASecondWorkerAndLeavesTheNewBillPending)
{
    server.answer("POST", BILLS_PATH, [] {
        ScriptedAnswer slow = ScriptedAnswer::json(200, R"({"ok": true})");
        slow.delay = std::chrono::milliseconds(600);
        return slow;
    }());
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    sell();
    sync.trigger_sync();
    EXPECT_EQ(host.last_status(), QStringLiteral("Syncing 1 bill(s)..."));
    const SyncWorker *first = sync.worker();
    ASSERT_NE(first, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests_to(BILLS_PATH).size(), std::size_t(1), 10000);

    sell("Samosa"); // saved while the upload is under way
    const std::size_t statuses = host.statuses.size();
    sync.trigger_sync();
    EXPECT_EQ(sync.worker(), first);
    EXPECT_EQ(host.statuses.size(), statuses);

    wait_for_report(reported);
    EXPECT_EQ(host.last_status(), QStringLiteral("Synced 1. 1 still pending"));
    EXPECT_EQ(server.requests_to(BILLS_PATH).size(), 1u);

    // The next trigger takes the bill saved meanwhile.
    sync.trigger_sync();
    wait_for_report(reported, 2);
    EXPECT_EQ(host.last_status(), QStringLiteral("Synced 1. All bills up to date"));
    EXPECT_TRUE(db.pending_sync().empty());
}

TEST_F(SyncTest, ARefusedUploadIsCountedNamedAndStaysQueued)
{
    server.handle("POST", BILLS_PATH, [](const testing::RecordedRequest &request) {
        return request.body.find("Samosa") != std::string::npos
            ? ScriptedAnswer::json(422, R"({"detail": "bill refused"})")
            : ScriptedAnswer::json(200, R"({"ok": true})");
    });
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    sell();
    sell("Samosa");
    sync.trigger_sync();
    wait_for_report(reported);
    const QString status = host.last_status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synced 1, failed 1 — "))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("bill refused"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(". 1 pending"))) << status.toStdString();
    EXPECT_EQ(db.pending_sync().size(), 1u);
}

TEST_F(SyncTest, AFlushThatFailsAsAWholeReportsTheSyncError)
{
    sell();
    SQLite::Statement broken(brewnest::testing::db_conn(db), "UPDATE sync_queue SET payload = 'not json'");
    broken.exec();
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    sync.trigger_sync();
    wait_for_report(reported);
    const QString status = host.last_status();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Sync error: "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(". 1 pending"))) << status.toStdString();
}

TEST_F(SyncTest, ACounterCloseIsPostedOrKeptLocallyWithAWarning)
{
    CounterClose close;
    close.biz_date = "2024-05-01";
    close.cashier = "ravi";
    close.counted_cash = Decimal(500);
    server.answer("POST", "/api/v1/shops/shop-1/counter-close/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    post_counter_close(host, db, close);
    EXPECT_EQ(host.last_status(), QStringLiteral("Counter close saved and sent to owner"));
    EXPECT_TRUE(db.pending_closes().empty());
    const auto posted = server.requests_to("/api/v1/shops/shop-1/counter-close/sync");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].body.find("\"cashier\""), std::string::npos);

    server.answer("POST", "/api/v1/shops/shop-1/counter-close/sync", ScriptedAnswer::json(500, R"({"detail": "down"})"));
    SeenBox box;
    close_next_box(box);
    post_counter_close(host, db, close);
    EXPECT_TRUE(host.last_status().startsWith(QStringLiteral("Counter close saved locally — sync failed: ")));
    EXPECT_EQ(box.title, QStringLiteral("Sync pending"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral(
        "Saved on this PC. It will be sent to the owner automatically at the next successful sync.\n\n")));
    EXPECT_EQ(db.pending_closes().size(), 1u);
}

TEST(RecentBillsUser, FallsBackToTheRole)
{
    testing::TempDir dir;
    LocalDB db(dir.file("b.db"));
    EXPECT_EQ(recent_bills_user(db, true), "owner");
    EXPECT_EQ(recent_bills_user(db, false), "cashier");
    db.set_setting("username", "meena");
    EXPECT_EQ(recent_bills_user(db, false), "meena");
}

TEST(PopoverPlacement, StaysEightPixelsInsideTheAvailableArea)
{
    const QRect screen(0, 0, 1366, 740);
    const QSize size(236, 180);
    struct Case {
        QPoint p;
        QPoint top_left;
    };
    const Case cases[] = {
        {{1000, 60}, {765, 60}},   // top-right corner at p
        {{1400, 60}, {1122, 60}},  // past the right edge
        {{100, 60}, {8, 60}},      // would start left of the screen
        {{1000, 700}, {765, 552}}, // past the bottom
        {{1000, -50}, {765, 8}},   // above the top
    };
    for (const Case &c : cases)
        EXPECT_EQ(place_popover(c.p, size, screen).topLeft(), c.top_left) << c.p.x() << "," << c.p.y();
}

class MoreMenuTest : public ::testing::Test {
protected:
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("☰"), &window);
    MoreMenu menu{button, &window};

    void SetUp() override
    {
        button->setCheckable(true);
        window.show();
    }
};

TEST_F(MoreMenuTest, TheButtonOpensAndClosesThePopover)
{
    button->click();
    EXPECT_TRUE(menu.popup()->isVisible());
    EXPECT_TRUE(button->isChecked());
    button->click();
    EXPECT_FALSE(menu.popup()->isVisible());
    EXPECT_FALSE(button->isChecked());
    // A click right after closing (the outside click that closed it) does not reopen it.
    button->click();
    EXPECT_FALSE(menu.popup()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!menu.just_closed(), 2000);
    button->click();
    EXPECT_TRUE(menu.popup()->isVisible());
}

TEST_F(MoreMenuTest, ARowHidesThePopoverThenReports)
{
    QSignalSpy synced(menu.popup(), &MoreMenuPopup::sync_clicked);
    QSignalSpy closing(menu.popup(), &MoreMenuPopup::close_clicked);
    button->click();
    QTest::mousePress(menu.popup()->sync_row(), Qt::LeftButton);
    EXPECT_EQ(synced.count(), 1);
    EXPECT_FALSE(menu.popup()->isVisible());
    EXPECT_FALSE(button->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!menu.just_closed(), 2000);
    button->click();
    QTest::mousePress(menu.popup()->close_row(), Qt::LeftButton);
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(MoreMenuTest, TheSyncRowShowsThePendingCount)
{
    EXPECT_EQ(menu.popup()->sync_row()->title(), QStringLiteral("Sync data"));
    menu.popup()->apply_labels(4);
    EXPECT_EQ(menu.popup()->sync_row()->title(), QStringLiteral("Sync data (4 pending)"));
    EXPECT_EQ(menu.popup()->recent_row()->title(), QStringLiteral("Recent bills"));
    EXPECT_EQ(menu.popup()->close_row()->title(), QStringLiteral("Close counter"));
}

} // namespace
} // namespace brewnest
