// The Live sales page against a loopback server scripted with summaries: the bars, the day-close
// result row, the local lists standing in for missing ones, and the refresh gaps.

#include "shell_fixture.h"

#include "db/local_db.h"
#include "manual_clock.h"
#include "services/api_client.h"
#include "temp_dir.h"
#include "test_http_server.h"
#include "ui/live_sales/owner_reports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <ostream>

// Readable Qt texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScriptedAnswer;
using testing::TestHttpServer;

// Compares whole strings, so a text that merely contains `text` does not count.
bool has(const std::vector<QString> &texts, const QString &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Holds no query: the period travels as a parameter, so requests for different periods are all
// counted under this one path.
constexpr char SUMMARY_PATH[] = "/api/v1/owner/shops/shop-1/summary";

// Drives a real page against the scripted server and reads the result back from its labels by
// object name. Members are built in the order written and destroyed in reverse: the page goes
// first, while the clock, database and server it was given still exist.
class ReportsTest : public ::testing::Test {
protected:
    // Starts with an empty summary, so a test that scripts nothing still gets a 200 answer.
    void SetUp() override { serve(Json::object()); }

    void serve(const Json &summary)
    {
        // Takes the place of the answer scripted before it; the next request gets this one.
        server.answer("GET", SUMMARY_PATH, ScriptedAnswer::json(200, summary.dump()));
    }

    // Binds (a first, forced refresh) and drops the rows that refresh replaced.
    void show(const Json &summary)
    {
        serve(summary);
        // On a second call the binding is the same, so the refresh is no longer forced. Advance
        // the clock by MIN_REFRESH_GAP_MS first, or no request goes out and the wait times out.
        answered([&] { page.bind(api, "shop-1", &db); });
    }

    // Runs `action` and waits until the page has shown the answer it asked for.
    template <class F> void answered(F &&action)
    {
        // The spy must exist before `action` runs, or a signal sent during the action would be
        // missed. The signal also comes after a failed request, so this helper serves the error
        // tests too.
        QSignalSpy shown(&page, &OwnerReportsPage::refreshed);
        action();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1, 15000);
        settle();
    }

    // Clicks the period pill that reads `text`.
    void choose_period(const char *text)
    {
        // A change of period asks at once, even inside the refresh gap, so callers need not
        // advance the clock.
        QTest::mouseClick(testing::button_with_text(page, QLatin1String(text)), Qt::LeftButton);
    }

    // Replaced rows stay children of the page until their deferred deletion is delivered. Without
    // this, findChildren would return old and new rows together.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Other labels share the name "emptyState" (the notes in lists without rows), so this relies
    // on findChild picking the page's own error label.
    QString error_line() { return label("emptyState")->text(); }

    // Gives null when no label has the name. Where several do, only one comes back; use texts() to
    // see them all.
    QLabel *label(const char *object_name) { return page.findChild<QLabel *>(QLatin1String(object_name)); }

    // Returns the texts in findChildren order. Tests compare whole vectors or index into them, so
    // the order in which the page holds its labels matters here.
    std::vector<QString> texts(const char *object_name)
    {
        std::vector<QString> found;
        for (QLabel *shown : page.findChildren<QLabel *>(QLatin1String(object_name)))
            found.push_back(shown->text());
        return found;
    }

    // The value beside a key-value row's label.
    QLabel *value_of(const QString &key)
    {
        // Label and value share a parent widget, the row, so the value is looked up from there.
        // The first row with exactly this label wins, and null means there is no such row, which
        // some tests assert.
        for (QLabel *shown : page.findChildren<QLabel *>(QStringLiteral("kvLabel")))
            if (shown->text() == key)
                return shown->parentWidget()->findChild<QLabel *>(QStringLiteral("kvValue"));
        return nullptr;
    }

    std::size_t summary_requests() const { return server.requests_to(SUMMARY_PATH).size(); }

    // Declared before `db`, whose file lies inside it, so the directory outlives the open
    // database.
    testing::TempDir dir;
    // Moves only through advance_ms, so real time spent waiting for answers does not use up the
    // refresh gap. The database and the page read the same clock.
    testing::ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB db { dir.file("data/brewnest.db"), &clock };
    TestHttpServer server;
    // The token reaches the server as "Bearer token-1", by which a scripted handler can tell this
    // client from another.
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(server.base_url(), "token-1");
    OwnerReportsPage page { nullptr, clock };
};

// A bar's value is its total as a percentage of the highest total, rounded down, with small
// non-zero shares raised to 4. An hour without sales gets no bar.
TEST_F(ReportsTest, BarsAreShareOfThePeakWithAMinimumOfFour)
{
    // The peak is 1000. 30 is 3 %, raised to 4; 999 is 99.9 %, cut to 99; 0 is left out, so four
    // hours give three bars. Totals may come as numbers or as text.
    show({ { "hourly",
        Json::array({ { { "hour_label", "9 AM" }, { "total", 1000 } },
            { { "hour_label", "10 AM" }, { "total", "30.00" } },
            { { "hour_label", "11 AM" }, { "total", 999 } },
            { { "hour_label", "12 PM" }, { "total", 0 } } }) } });
    std::vector<int> bars;
    for (QProgressBar *bar : page.findChildren<QProgressBar *>())
        bars.push_back(bar->value());
    EXPECT_EQ(bars, (std::vector<int> { 100, 4, 99 }));
    EXPECT_TRUE(has(texts("sectionTitle"), QStringLiteral("Sales by hour")));
    EXPECT_EQ(value_of(QStringLiteral("10 AM"))->text(), QStringLiteral("₹30.00"));

    // The second show() binds the same client and shop, so the gap has to pass before it asks
    // again.
    clock.advance_ms(OwnerReportsPage::MIN_REFRESH_GAP_MS);
    // "bucket_kind" switches the page to the "daily" list and its heading. With no total above
    // zero there is no peak to measure against, and the empty note stands in for bars.
    show({ { "bucket_kind", "day" }, { "daily", Json::array({ { { "day", "Mon" }, { "total", 0 } } }) } });
    EXPECT_TRUE(page.findChildren<QProgressBar *>().empty());
    EXPECT_TRUE(has(texts("emptyState"), QStringLiteral("No billed hours yet")));
    EXPECT_TRUE(has(texts("sectionTitle"), QStringLiteral("Daily sales")));
}

// The sign of "shortage" picks the row: below zero is a shortage, zero is balanced, above zero is
// an overage. The amount is shown without its sign, and only a shortage is red.
TEST_F(ReportsTest, TheDayCloseEndsInShortageOverageOrBalanced)
{
    struct Case {
        Json shortage;
        QString row;
        QString amount;
        const char *colour;
    };
    const Case cases[] = {
        { -5, QStringLiteral("Shortage"), QStringLiteral("₹5.00"), "#b91c1c" },
        { "0.00", QStringLiteral("Balanced"), QStringLiteral("₹0.00"), "#273FA8" },
        { 12.5, QStringLiteral("Overage"), QStringLiteral("₹12.50"), "#273FA8" },
    };
    for (const Case &c : cases) {
        clock.advance_ms(OwnerReportsPage::MIN_REFRESH_GAP_MS);
        // Only "shortage" differs between the rounds. 200 less 30 spent leaves 170, and 165
        // counted is 5 short, yet the same figures also give Balanced and Overage: the page goes
        // by the service's field and does not work it out again.
        serve({ { "counter_close",
            { { "sales_cash", "200.00" }, { "expenses_total", 30 },
                { "expenses", Json::array({ { { "particular", "Milk" }, { "amount", "30.00" } } }) },
                { "counted_cash", "165.00" }, { "shortage", c.shortage },
                { "suggested_owner_amount", "165.00" } } } });
        answered([&] {
            page.bind(api, "shop-1", &db);
            page.refresh();
        });
        QLabel *result = value_of(c.row);
        // Must stop the test here, since the next lines dereference `result`.
        ASSERT_NE(result, nullptr) << c.row.toStdString();
        EXPECT_EQ(result->text(), c.amount);
        EXPECT_TRUE(result->styleSheet().contains(QLatin1String(c.colour)))
            << result->styleSheet().toStdString();
        // The four leading spaces are part of the label's text, which value_of() matches exactly.
        EXPECT_EQ(value_of(QStringLiteral("    Milk"))->text(), QStringLiteral("₹30.00"));
        EXPECT_EQ(value_of(QStringLiteral("Give to owner"))->text(), QStringLiteral("₹165.00"));
    }
    EXPECT_EQ(label("statusOk")->text(), QStringLiteral("Counter closed"));

    // A summary without "counter_close" removes the closed note, so the lookup below expects null,
    // and puts a warning naming the period in its place.
    serve(Json::object());
    answered([&] { choose_period("Yesterday"); });
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("statusOk")), nullptr);
    EXPECT_EQ(label("statusWarn")->text(), QStringLiteral("No counter close for yesterday"));
}

TEST_F(ReportsTest, LocalItemsAndVoidsFillInForTodayButNotForTheWeek)
{
    Cart cart;
    cart.add(std::nullopt, "samosa", Decimal(15));
    cart.add(std::nullopt, "Masala Tea", Decimal(20), 2);
    cart.add(std::nullopt, "Bun", Decimal(10));
    db.save_bill(cart, "cash");
    show({ { "bill_count", 1 }, { "session_start", "" },
        { "voids",
            Json::array({ { { "bill_number", "T-0009" }, { "reason", "Duplicate bill" },
                { "total", "40.00" } } }) } });

    // Each item row holds three values: name, quantity, amount. The largest quantity comes first
    // and the name breaks a tie: Bun at ₹10 stands before samosa at ₹15, so the amount does not
    // decide.
    EXPECT_EQ(texts("kvValue"),
        (std::vector<QString> { QStringLiteral("Masala Tea"), QStringLiteral("2"), QStringLiteral("₹40.00"),
            QStringLiteral("Bun"), QStringLiteral("1"), QStringLiteral("₹10.00"), QStringLiteral("samosa"),
            QStringLiteral("1"), QStringLiteral("₹15.00") }));
    // Shop name and id are both missing, which leaves just the separator between them.
    EXPECT_EQ(label("pageSub")->text(), QStringLiteral(" · "));
    // The void names nobody who made it, so the row says "(staff)".
    EXPECT_EQ(texts("kvLabel"), (std::vector<QString> { QStringLiteral("T-0009 · Duplicate bill (staff)") }));
    // Neither "void_count" nor "void_total" was sent, so both figures come from the one void
    // listed.
    EXPECT_EQ(texts("metricValue").back(), QStringLiteral("1 Bills · ₹40.00"));

    answered([&] { choose_period("This week"); });
    EXPECT_TRUE(has(texts("emptyState"), QStringLiteral("No items sold in this period")));
    EXPECT_TRUE(has(texts("sectionTitle"), QStringLiteral("Items sold · This week")));
}

TEST_F(ReportsTest, TheHeroShowsThePeriodsFigures)
{
    // The session start is sent in UTC and shown in local time: 03:35 plus 5:30 is 9:05 AM.
    // tzset() makes the C library take up the changed TZ.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    show({ { "shop_name", "Demo Tea Shop" }, { "shop_id", "DEMO01" }, { "today_total", "1234.5" },
        { "bill_count", 12 }, { "session_start", "2024-05-01T03:35:00Z" }, { "void_count", 2 },
        { "void_total", 60 }, { "cash_total", 900 }, { "upi_total", "334.50" },
        { "complimentary_total", 0 } });
    EXPECT_EQ(label("heroTotal")->text(), QStringLiteral("₹1234.50"));
    EXPECT_EQ(texts("pageSub"),
        (std::vector<QString> { QStringLiteral("Demo Tea Shop · DEMO01"),
            QStringLiteral("12 Bills · since 9:05 AM · 2 voided · ₹60.00") }));
    EXPECT_EQ(label("metricLabel")->text(), QStringLiteral("TODAY'S SALES"));
    // The tiles come in a fixed order: cash, UPI, complimentary, then voids at index 3.
    const auto values = texts("metricValue");
    EXPECT_EQ(std::vector<QString>(values.begin(), values.begin() + 3),
        (std::vector<QString> {
            QStringLiteral("₹900.00"), QStringLiteral("₹334.50"), QStringLiteral("₹0.00") }));
    EXPECT_EQ(values[3], QStringLiteral("2 Bills · ₹60.00"));

    serve({ { "bill_count", 0 } });
    answered([&] { choose_period("Yesterday"); });
    EXPECT_EQ(label("metricLabel")->text(), QStringLiteral("YESTERDAY'S SALES"));
    EXPECT_EQ(texts("pageSub")[1], QStringLiteral("No bills in this period"));
    std::vector<bool> checked;
    for (QPushButton *pill : page.findChildren<QPushButton *>(QStringLiteral("catPill")))
        checked.push_back(pill->isChecked());
    // The pills stand in the order Today, Yesterday, This week.
    EXPECT_EQ(checked, (std::vector<bool> { false, true, false }));
    EXPECT_EQ(server.requests_to(SUMMARY_PATH).back().params.at("period"), "yesterday");
}

// Follows the running count of requests. The gap is measured from the last success, so a failed
// refresh may be tried again at once, and a new client does not wait at all.
TEST_F(ReportsTest, RefreshesWaitEightSecondsAfterASuccessOnly)
{
    page.refresh(true); // nothing bound: no request
    EXPECT_FALSE(page.requesting());

    answered([&] { page.bind(api, "shop-1", &db); });
    EXPECT_EQ(summary_requests(), 1u);
    // Client and shop make the context; a different database pointer does not force a refresh.
    page.bind(api, "shop-1", nullptr); // same context: an unforced refresh within the gap
    page.refresh();
    clock.advance_ms(7999);
    page.refresh();
    EXPECT_FALSE(page.requesting());
    EXPECT_EQ(summary_requests(), 1u);
    // 7999 + 1 = 8000 ms: the gap ends on the exact millisecond, not one later.
    clock.advance_ms(1);
    answered([&] { page.refresh(); });
    EXPECT_EQ(summary_requests(), 2u);

    server.answer("GET", SUMMARY_PATH, ScriptedAnswer::json(500, R"({"detail": "boom"})"));
    clock.advance_ms(OwnerReportsPage::MIN_REFRESH_GAP_MS);
    answered([&] { page.refresh(); });
    EXPECT_EQ(error_line(), QStringLiteral("boom")) << "the service's own words";
    // The clock stands still since the 500, yet this goes out as request 4, because the last
    // success is still a full gap back.
    answered([&] { page.refresh(); }); // a failure starts no pause
    EXPECT_EQ(summary_requests(), 4u);

    serve(Json::object());
    answered([&] { page.refresh(); });
    EXPECT_TRUE(error_line().isEmpty());
    // No time has passed since the success above, so request 6 can only come from the changed
    // client.
    answered([&] {
        page.bind(
            std::make_shared<ApiClient>(server.base_url(), "token-2"), "shop-1", nullptr); // a new client
    });
    EXPECT_EQ(summary_requests(), 6u);
    page.bind(std::make_shared<ApiClient>(server.base_url()), "shop-1", nullptr); // no token: nothing
    EXPECT_FALSE(page.requesting());
    EXPECT_EQ(summary_requests(), 6u);
}

// The request runs on a worker: while the service takes its time the GUI thread goes on
// handling events (the cashier's clicks on the Billing tab), and the answer is shown when it comes.
TEST_F(ReportsTest, ASlowServiceDoesNotHoldUpTheGuiThread)
{
    ScriptedAnswer slow = ScriptedAnswer::json(200, R"({"today_total": "75.00"})");
    slow.delay = std::chrono::milliseconds(1500);
    server.answer("GET", SUMMARY_PATH, slow);
    QSignalSpy shown(&page, &OwnerReportsPage::refreshed);
    page.bind(api, "shop-1", &db);
    ASSERT_TRUE(page.requesting());
    bool handled = false;
    // Fires only if the event loop turns, and records whether the request was still running then.
    // With the GUI thread held until the answer, requesting() would already be false.
    QTimer::singleShot(50, [&] { handled = page.requesting(); });
    // The limit is below the service's 1500 ms delay, so this cannot pass by waiting the answer
    // out.
    QTRY_VERIFY_WITH_TIMEOUT(handled, 1000);
    EXPECT_EQ(shown.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 15000);
    EXPECT_EQ(label("heroTotal")->text(), QStringLiteral("₹75.00"));
}

// Rebound while a request is under way (another sign-in, a sign-out), the page shows only what
// the newest binding asked for.
TEST_F(ReportsTest, AnAnswerForAnEarlierBindingIsDropped)
{
    // The first client's answer is held back 500 ms, so that both the second binding and the
    // sign-out come while its request is still under way.
    server.handle("GET", SUMMARY_PATH, [](const testing::RecordedRequest &request) {
        const bool first = request.header("authorization") == "Bearer token-1";
        ScriptedAnswer answer = ScriptedAnswer::json(
            200, first ? R"({"today_total": "10.00"})" : R"({"today_total": "20.00"})");
        if (first)
            answer.delay = std::chrono::milliseconds(500);
        return answer;
    });
    auto second = std::make_shared<ApiClient>(server.base_url(), "token-2");
    // The dropped answer gives no `refreshed` signal, so the first signal seen here already
    // belongs to the second client.
    answered([&] {
        page.bind(api, "shop-1", &db);
        page.bind(second, "shop-1", &db);
    });
    EXPECT_EQ(label("heroTotal")->text(), QStringLiteral("₹20.00"));
    EXPECT_EQ(summary_requests(), 2u);

    page.bind(api, "shop-1", &db);
    page.bind(second, "shop-1", &db);
    page.bind(nullptr, std::string()); // then signed out, before any answer came
    QTRY_VERIFY_WITH_TIMEOUT(!page.requesting(), 15000);
    // Leaves a late answer time to reach the labels before they are checked.
    QTest::qWait(50);
    EXPECT_EQ(label("heroTotal")->text(), QStringLiteral("₹20.00"));
    // One more than before, not two: the second binding's request waits for the first to end, and
    // the sign-out cancels it before it is sent.
    EXPECT_EQ(summary_requests(), 3u);
}

// A period change whose request fails shows nothing of the new period: pill, heading and
// figures stay the shown period's together, and the error stands at the top of the page.
TEST_F(ReportsTest, AFailedPeriodChangeKeepsTheShownPeriodWithTheErrorOnTop)
{
    page.resize(1100, 700);
    // isVisible() is true only inside a shown window, and the positions compared below need a
    // laid-out page.
    page.show();
    show({ { "today_total", "50.00" }, { "bill_count", 3 } });
    server.answer("GET", SUMMARY_PATH, ScriptedAnswer::json(503, R"({"detail": "down"})"));
    answered([&] { choose_period("Yesterday"); });

    std::vector<QString> checked;
    for (QPushButton *pill : page.findChildren<QPushButton *>(QStringLiteral("catPill")))
        if (pill->isChecked())
            checked.push_back(pill->text());
    EXPECT_EQ(checked, (std::vector<QString> { QStringLiteral("Today") }));
    EXPECT_EQ(page.period(), "today");
    // The click on Yesterday has been undone, so the pill, period() and heading agree with the
    // figures still on screen.
    EXPECT_EQ(label("metricLabel")->text(), QStringLiteral("TODAY'S SALES"));
    EXPECT_EQ(label("heroTotal")->text(), QStringLiteral("₹50.00"));
    EXPECT_EQ(error_line(), QStringLiteral("down"));
    QLabel *error = label("emptyState");
    ASSERT_TRUE(error->isVisible());
    // Both positions are mapped to the page, since the labels may have different parents; the
    // smaller y is the higher one.
    EXPECT_LT(error->mapTo(&page, QPoint()).y(), label("heroTotal")->mapTo(&page, QPoint()).y());

    // The period's answer, once it comes, brings pill, heading and figures together.
    serve({ { "today_total", "20.00" } });
    // The page has fallen back to today, so the period must be chosen again; it is not retried by
    // itself.
    answered([&] { choose_period("Yesterday"); });
    EXPECT_EQ(page.period(), "yesterday");
    EXPECT_EQ(label("metricLabel")->text(), QStringLiteral("YESTERDAY'S SALES"));
    EXPECT_EQ(label("heroTotal")->text(), QStringLiteral("₹20.00"));
    EXPECT_FALSE(error->isVisible());
}

TEST_F(ReportsTest, PerCounterTotalsShowOnlyForAShopWithSeveralCounters)
{
    // Kept across the refresh on purpose: the page hides this same card instead of building a new
    // one, so the pointer still serves for the last check.
    QWidget *card = nullptr;
    auto counters_card = [&] {
        for (QLabel *title : page.findChildren<QLabel *>())
            if (title->text() == QStringLiteral("Counters"))
                return title->parentWidget();
        // The cast gives both returns the type QWidget *, which the lambda's deduced return type
        // requires.
        return static_cast<QWidget *>(nullptr);
    };
    show({ { "counters", Json::parse(R"([{"counter_code": null, "bill_count": 1, "total": "12.00"},
                        {"counter_code": "A", "bill_count": 3, "total": "150.00"},
                        {"counter_code": "B", "bill_count": 2, "total": 48}])") } });
    card = counters_card();
    ASSERT_NE(card, nullptr);
    // The page is not shown in this test, so isVisible() would be false either way; isHidden()
    // tells whether the card itself was hidden.
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(value_of(QStringLiteral("Counter A · 3 Bills"))->text(), QStringLiteral("₹150.00"));
    EXPECT_EQ(value_of(QStringLiteral("Counter B · 2 Bills"))->text(), QStringLiteral("₹48.00"));
    EXPECT_EQ(value_of(QStringLiteral("Without a counter code · 1 Bills"))->text(), QStringLiteral("₹12.00"));

    clock.advance_ms(OwnerReportsPage::MIN_REFRESH_GAP_MS);
    // A single entry, even one without a code, only repeats the shop's total, so the card goes and
    // its rows with it.
    serve({ { "counters", Json::parse(R"([{"counter_code": null, "bill_count": 4, "total": "60.00"}])") } });
    answered([&] { page.refresh(); });
    EXPECT_TRUE(card->isHidden());
    EXPECT_EQ(value_of(QStringLiteral("Without a counter code · 4 Bills")), nullptr);
}

// Bills sold after the close are not in the counted drawer: the close stays balanced and the
// later sales stand apart with a call for a new close.
TEST_F(ReportsTest, SalesAfterTheCloseStandApartAndAreNoShortage)
{
    // 120 was expected and 120 counted, so the result is balanced. The later 180 cash and 36 UPI
    // make the 216 of the separate row and are not held against the drawer.
    show({ { "counter_close",
        { { "sales_cash", "120.00" }, { "counted_cash", "120.00" }, { "expected_cash", "120.00" },
            { "shortage", "0.00" }, { "suggested_owner_amount", "120.00" },
            { "after_close",
                { { "bill_count", 2 }, { "sales_cash", "180.00" }, { "sales_upi", "36.00" },
                    { "sales_total", "216.00" } } } } } });
    EXPECT_EQ(value_of(QStringLiteral("Balanced"))->text(), QStringLiteral("₹0.00"));
    EXPECT_EQ(value_of(QStringLiteral("Shortage")), nullptr);
    EXPECT_EQ(value_of(QStringLiteral("Sold after the close · 2 Bills"))->text(), QStringLiteral("₹216.00"));
    EXPECT_EQ(label("statusWarn")->text(),
        QStringLiteral("Counter closed · 2 bill(s) sold after the close need a new close"));
}

// Names and texts from the service are shown as typed, never read as markup.
TEST_F(ReportsTest, NamesFromTheServiceAreShownAsPlainText)
{
    // A QLabel left on its default format guesses from the text and would render this as an image.
    const QString image = QStringLiteral("<img src=\"/etc/hosts\" width=\"600\">");
    show({ { "shop_name", "<h1>Chai</h1>" }, { "shop_id", "S1" },
        { "items",
            Json::array({ { { "item_name", image.toStdString() }, { "qty", 1 }, { "amount", 10 } } }) },
        { "voids",
            Json::array({ { { "bill_number", "T-1" }, { "reason", "<b>late</b>" }, { "total", 5 } } }) },
        { "counter_close",
            { { "expenses", Json::array({ { { "particular", "<i>milk</i>" }, { "amount", "3" } } }) } } } });
    std::vector<QString> markup;
    for (QLabel *shown : page.findChildren<QLabel *>())
        if (shown->text().contains(QLatin1Char('<'))) {
            markup.push_back(shown->text());
            EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->text().toStdString();
        }
    // Shop name, item, void reason and expense: one text each. The count shows that none was
    // dropped or altered, which the format check in the loop alone would not reveal.
    EXPECT_EQ(markup.size(), 4u);
    EXPECT_TRUE(has(markup, image));
    EXPECT_TRUE(has(markup, QStringLiteral("<h1>Chai</h1> · S1")));
}

// Runs the page inside the real main window, where signing in and out does the binding, in place
// of calling bind() directly.
class LiveSalesTabTest : public testing::ShellTest {
protected:
    static constexpr int LIVE_SALES_TAB = 1;
    static constexpr const char *OWNER_SUMMARY = "/api/v1/owner/shops/S1/summary";

    void SetUp() override
    {
        // The base fixture is set up first; the owner's summary is then scripted before a test
        // signs in, because signing in already asks for it.
        ShellTest::SetUp();
        server.answer("GET", OWNER_SUMMARY, ScriptedAnswer::json(200, R"({"today_total": "80.00"})"));
    }
    std::size_t summaries() const { return server.requests_to(OWNER_SUMMARY).size(); }
};

TEST_F(LiveSalesTabTest, TheOwnersTabIsBoundAndLogoutUnbindsIt)
{
    answer_login("owner");
    open_window();
    sign_in();
    ASSERT_TRUE(tab_visible(LIVE_SALES_TAB));
    auto *page = qobject_cast<OwnerReportsPage *>(tabs()->widget(LIVE_SALES_TAB));
    ASSERT_NE(page, nullptr);
    QTRY_COMPARE(page->findChild<QLabel *>(QStringLiteral("heroTotal"))->text(), QStringLiteral("₹80.00"));
    // The request came from signing in, before the tab was ever opened.
    EXPECT_EQ(summaries(), 1u);
    tabs()->setCurrentIndex(LIVE_SALES_TAB); // within 8 s of the last refresh
    EXPECT_EQ(summaries(), 1u);

    window->logout();
    // Even a forced refresh sends nothing once logout has unbound the page, so the count stays at
    // 1.
    page->refresh(true);
    EXPECT_EQ(summaries(), 1u);
}

} // namespace
} // namespace brewnest
