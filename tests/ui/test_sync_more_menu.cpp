#include "billing_fixture.h"

#include "db_conn.h"
#include "ui/billing/more_menu.h"
#include "ui/billing/sync_worker.h"
#include "ui/day/day_actions.h"

#include <SQLiteCpp/Statement.h>

#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace brewnest {
namespace {

using testing::BillingTest;
using testing::nth;
using testing::ScriptedAnswer;

constexpr char BILLS_PATH[] = "/api/v1/shops/shop-1/bills/sync";

class SyncTest : public BillingTest {
protected:
    void SetUp() override
    {
        status.listen(&sync);
        QObject::connect(&sync, &BackgroundSync::pending_changed, [this] { ++badge_refreshes; });
        // The menu of the sign-in is this PC's; the next check is five minutes away.
        session.menu_checked();
    }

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

    Cart order;
    BackgroundSync sync { db, session, order };
    int badge_refreshes = 0;
};

TEST_F(SyncTest, NothingQueuedChangesNothing)
{
    sync.trigger_sync();
    EXPECT_TRUE(status.lines.empty());
    EXPECT_EQ(sync.worker(), nullptr);
    EXPECT_EQ(badge_refreshes, 1);
}

TEST_F(SyncTest, SignedOutItSaysHowManyWaitForALogin)
{
    sell();
    sell();
    sell();
    session.logout();
    sync.trigger_sync();
    EXPECT_EQ(status.last(), QStringLiteral("3 bill(s) not synced — login required"));
    EXPECT_EQ(sync.worker(), nullptr);
    EXPECT_TRUE(server.requests_to(BILLS_PATH).empty());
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
    EXPECT_EQ(status.last(), QStringLiteral("Syncing 1 bill(s)..."));
    const SyncWorker *first = sync.worker();
    ASSERT_NE(first, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests_to(BILLS_PATH).size(), std::size_t(1), 10000);

    sell("Samosa"); // saved while the upload is under way
    const qsizetype statuses = status.lines.size();
    sync.trigger_sync();
    EXPECT_EQ(sync.worker(), first);
    EXPECT_EQ(status.lines.size(), statuses);

    wait_for_report(reported);
    EXPECT_EQ(status.last(), QStringLiteral("Synced 1. 1 still pending"));
    EXPECT_EQ(server.requests_to(BILLS_PATH).size(), 1u);

    // The next trigger takes the bill saved meanwhile.
    sync.trigger_sync();
    wait_for_report(reported, 2);
    EXPECT_EQ(status.last(), QStringLiteral("Synced 1. All bills up to date"));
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
    const QString line = status.last();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Synced 1, failed 1 — "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("bill refused"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(". 1 pending"))) << line.toStdString();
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
    const QString line = status.last();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Sync error: "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(". 1 pending"))) << line.toStdString();
}

TEST_F(SyncTest, ACounterCloseIsPostedOrKeptLocallyWithAWarning)
{
    CounterClose close;
    close.biz_date = "2024-05-01";
    close.cashier = "ravi";
    close.counted_cash = Decimal(500);
    server.answer(
        "POST", "/api/v1/shops/shop-1/counter-close/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    QWidget window;
    auto *actions = new DayActions(db, session, dir.file("receipts"), &window);
    status.listen(actions);
    actions->post_counter_close(close);
    EXPECT_EQ(status.last(), QStringLiteral("Counter close saved and sent to owner"));
    EXPECT_TRUE(db.pending_closes().empty());
    const auto posted = server.requests_to("/api/v1/shops/shop-1/counter-close/sync");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].body.find("\"cashier\""), std::string::npos);

    server.answer("POST", "/api/v1/shops/shop-1/counter-close/sync",
        ScriptedAnswer::json(500, R"({"detail": "down"})"));
    answers.box();
    actions->post_counter_close(close);
    EXPECT_TRUE(status.last().startsWith(QStringLiteral("Counter close saved locally — sync failed: ")));
    EXPECT_EQ(answers.last().title, QStringLiteral("Sync pending"));
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral(
        "Saved on this PC. It will be sent to the owner automatically at the next successful sync.\n\n")));
    EXPECT_EQ(db.pending_closes().size(), 1u);
}

constexpr char MENU_PATH[] = "/api/v1/shops/shop-1/menu";

nlohmann::ordered_json service_menu(int version, const char *price, bool has_image = false)
{
    return { { "version", version }, { "shop_name", "Chai Point" },
        { "categories",
            { { { "id", "c-tea" }, { "name", "Tea" },
                { "items",
                    { { { "id", "i-chai" }, { "name", "Masala Chai" }, { "price", price },
                        { "has_image", has_image } } } } } } } };
}

std::string chai_price(LocalDB &db)
{
    for (const ItemRow &row : db.list_items())
        if (row.id == "i-chai")
            return row.price;
    return {};
}

// Another counter changed the menu: this one takes it within one sync while no order is open, at
// most every five minutes, and never under an open order.
TEST_F(SyncTest, AChangedMenuIsTakenBetweenOrdersAndNeverUnderOne)
{
    server.answer("GET", MENU_PATH, ScriptedAnswer::json(200, service_menu(2, "25.00").dump()));
    server.clear_requests(); // the sign-in's own download
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    QSignalSpy applied(&sync, &BackgroundSync::menu_applied);
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);

    order.add(std::nullopt, "Tea", Decimal(20));
    sync.trigger_sync();
    EXPECT_EQ(sync.worker(), nullptr) << "nothing to upload and an order open: nothing to do";
    EXPECT_TRUE(server.requests_to(MENU_PATH).empty());

    order.clear();
    sync.trigger_sync();
    wait_for_report(reported);
    EXPECT_EQ(status.last(), QStringLiteral("Menu updated"));
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(chai_price(db), "25.00");
    EXPECT_EQ(db.get_setting("menu_version", ""), "2");

    sync.trigger_sync(); // within five minutes of the last check
    EXPECT_EQ(server.requests_to(MENU_PATH).size(), 1u);

    // The same version again changes nothing and says nothing.
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);
    const qsizetype lines = status.lines.size();
    sync.trigger_sync();
    wait_for_report(reported, 2);
    EXPECT_EQ(server.requests_to(MENU_PATH).size(), 2u);
    EXPECT_EQ(status.lines.size(), lines);
    EXPECT_EQ(applied.count(), 1);

    // A newer menu that comes back after an order was opened waits for the order to end.
    ScriptedAnswer slow = ScriptedAnswer::json(200, service_menu(3, "30.00").dump());
    slow.delay = std::chrono::milliseconds(400);
    server.answer("GET", MENU_PATH, slow);
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);
    sync.trigger_sync();
    order.add(std::nullopt, "Tea", Decimal(20));
    wait_for_report(reported, 3);
    EXPECT_EQ(chai_price(db), "25.00");
    EXPECT_EQ(applied.count(), 1);
    order.clear(); // the bill was paid: the next sync (every saved bill triggers one) takes it
    sync.trigger_sync();
    EXPECT_EQ(chai_price(db), "30.00");
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(status.last(), QStringLiteral("Menu updated"));
    EXPECT_EQ(server.requests_to(MENU_PATH).size(), 3u);
}

// A menu that waited for an order to end is the old sign-in's: after signing in again (which
// downloads its own menu) it is not applied over a newer one.
TEST_F(SyncTest, AWaitingMenuIsDroppedBySigningInAgain)
{
    server.answer("GET", MENU_PATH, ScriptedAnswer::json(200, service_menu(5, "40.00").dump()));
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    QSignalSpy applied(&sync, &BackgroundSync::menu_applied);
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);
    ScriptedAnswer slow = ScriptedAnswer::json(200, service_menu(5, "40.00").dump());
    slow.delay = std::chrono::milliseconds(300);
    server.answer("GET", MENU_PATH, slow);
    sync.trigger_sync();
    order.add(std::nullopt, "Tea", Decimal(20));
    wait_for_report(reported);

    server.answer("GET", MENU_PATH, ScriptedAnswer::json(200, service_menu(6, "45.00").dump()));
    testing::sign_in(session, server);
    EXPECT_EQ(chai_price(db), "45.00");
    order.clear();
    sync.trigger_sync();
    EXPECT_EQ(chai_price(db), "45.00");
    EXPECT_EQ(applied.count(), 0);
}

// The photos of a changed menu come on the worker: the GUI thread goes on meanwhile.
TEST_F(SyncTest, PhotosOfAChangedMenuAreFetchedOffTheGuiThread)
{
    server.answer("GET", MENU_PATH, ScriptedAnswer::json(200, service_menu(4, "20.00", true).dump()));
    ScriptedAnswer photo;
    photo.content_type = "image/jpeg";
    photo.body = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'x');
    photo.delay = std::chrono::milliseconds(600);
    server.answer("GET", "/api/v1/shops/shop-1/menu/items/i-chai/image", photo);
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    sync.trigger_sync();
    wait_for_report(reported);
    EXPECT_GE(ticks, 10) << "the GUI thread was held up while the photo came";
    const std::string path = db.item_image_path("i-chai");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    EXPECT_EQ(db.get_item("i-chai")->image_path, std::optional<std::string>(path));
}

// A token the service refuses ends the session (the window asks for a sign-in); the queue stays.
TEST_F(SyncTest, ARefusedTokenIsReportedAndTheQueueStays)
{
    server.answer("GET", MENU_PATH, ScriptedAnswer::json(401, R"({"detail": "Invalid or expired token"})"));
    server.answer("POST", BILLS_PATH, ScriptedAnswer::json(401, R"({"detail": "Invalid or expired token"})"));
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    QSignalSpy refused(&sync, &BackgroundSync::session_refused);
    sell();
    clock.advance_ms(Session::MENU_CHECK_INTERVAL_MS);
    sync.trigger_sync();
    wait_for_report(reported);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("HTTP 401 error for the menu of shop shop-1"));
    EXPECT_EQ(db.pending_sync().size(), 1u);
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
        { { 1000, 60 }, { 765, 60 } }, // top-right corner at p
        { { 1400, 60 }, { 1122, 60 } }, // past the right edge
        { { 100, 60 }, { 8, 60 } }, // would start left of the screen
        { { 1000, 700 }, { 765, 552 } }, // past the bottom
        { { 1000, -50 }, { 765, 8 } }, // above the top
    };
    for (const Case &c : cases)
        EXPECT_EQ(place_popover(c.p, size, screen).topLeft(), c.top_left) << c.p.x() << "," << c.p.y();
}

class MoreMenuTest : public ::testing::Test {
protected:
    QWidget window;
    MoreMenu *button = new MoreMenu(&window);
    MoreMenuPopup *popup = button->popup();

    void SetUp() override { window.show(); }

    // Sync now, recent bills, close counter.
    MoreMenuRow *row(int index) const { return nth<MoreMenuRow>(*popup, "moreMenuRow", index); }
    // Clicks until the popover opens: clicks within the reopen guard only close it.
    bool reopen() const
    {
        return QTest::qWaitFor([this] {
            button->click();
            return popup->isVisible();
        });
    }
};

TEST_F(MoreMenuTest, TheButtonOpensAndClosesThePopover)
{
    EXPECT_EQ(button->text(), QStringLiteral("☰"));
    EXPECT_EQ(button->objectName(), QStringLiteral("moreMenuBtn"));
    button->click();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(button->isChecked());
    button->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(button->isChecked());
    // A click right after closing (the outside click that closed it) does not reopen it.
    button->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(reopen());
}

TEST_F(MoreMenuTest, ARowHidesThePopoverThenReports)
{
    QSignalSpy synced(popup, &MoreMenuPopup::sync_clicked);
    QSignalSpy closing(popup, &MoreMenuPopup::close_clicked);
    button->click();
    QTest::mousePress(row(0), Qt::LeftButton);
    EXPECT_EQ(synced.count(), 1);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(button->isChecked());
    ASSERT_TRUE(reopen());
    QTest::mousePress(row(2), Qt::LeftButton);
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(MoreMenuTest, TheSyncRowShowsThePendingCount)
{
    EXPECT_EQ(row(0)->title(), QStringLiteral("Sync data"));
    button->show_pending(4);
    EXPECT_EQ(row(0)->title(), QStringLiteral("Sync data (4 pending)"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sync data (4 pending)"));
    EXPECT_EQ(row(1)->title(), QStringLiteral("Recent bills"));
    EXPECT_EQ(row(2)->title(), QStringLiteral("Close counter"));
    button->show_pending(0);
    EXPECT_EQ(row(0)->title(), QStringLiteral("Sync data"));
}

// Any count fits: the popover grows past its designed width rather than cut the row, also when
// the count changes while it is open.
TEST_F(MoreMenuTest, TheSyncRowShowsItsWholeTextAtAnyCount)
{
    for (int pending : { 12, 1234 }) {
        button->show_pending(pending);
        if (!popup->isVisible()) {
            ASSERT_TRUE(reopen());
        }
        auto *title = nth<QLabel>(*row(0), "moreMenuTitle", 0);
        EXPECT_EQ(title->text(), QStringLiteral("Sync data (%1 pending)").arg(pending));
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << pending;
        EXPECT_GE(popup->width(), MoreMenuPopup::WIDTH);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
    }
}

// Without a compositor (the offscreen platform, as an X server without one) the popover is drawn
// opaque: no transparent margin or soft shadow that would come out as a black rectangle.
TEST_F(MoreMenuTest, WithoutACompositorThePopoverHasNoTranslucentShadow)
{
    ASSERT_FALSE(popup->shadowed());
    EXPECT_FALSE(popup->testAttribute(Qt::WA_TranslucentBackground));
    auto *card = popup->findChild<QFrame *>(QStringLiteral("moreMenuPopup"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    button->click();
    EXPECT_EQ(card->geometry(), popup->rect());
}

} // namespace
} // namespace brewnest
