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
#include <QTabWidget>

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

bool has(const std::vector<QString> &texts, const QString &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

constexpr char SUMMARY_PATH[] = "/api/v1/owner/shops/shop-1/summary";

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override { serve(Json::object()); }

    void serve(const Json &summary)
    {
        server.answer("GET", SUMMARY_PATH, ScriptedAnswer::json(200, summary.dump()));
    }

    // Binds (a first, forced refresh) and drops the rows that refresh replaced.
    void show(const Json &summary)
    {
        serve(summary);
        page.bind(api, "shop-1", &db);
        settle();
    }

    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QLabel *label(const char *object_name) { return page.findChild<QLabel *>(QLatin1String(object_name)); }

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
        for (QLabel *shown : page.findChildren<QLabel *>(QStringLiteral("kvLabel")))
            if (shown->text() == key)
                return shown->parentWidget()->findChild<QLabel *>(QStringLiteral("kvValue"));
        return nullptr;
    }

    std::size_t summary_requests() const { return server.requests_to(SUMMARY_PATH).size(); }

    testing::TempDir dir;
    testing::ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB db { dir.file("data/brewnest.db"), &clock };
    TestHttpServer server;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(server.base_url(), "token-1");
    OwnerReportsPage page { nullptr, clock };
};

TEST_F(ReportsTest, BarsAreShareOfThePeakWithAMinimumOfFour)
{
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

    clock.advance_ms(OwnerReportsPage::MIN_REFRESH_GAP_MS);
    show({ { "bucket_kind", "day" }, { "daily", Json::array({ { { "day", "Mon" }, { "total", 0 } } }) } });
    EXPECT_TRUE(page.findChildren<QProgressBar *>().empty());
    EXPECT_TRUE(has(texts("emptyState"), QStringLiteral("No billed hours yet")));
    EXPECT_TRUE(has(texts("sectionTitle"), QStringLiteral("Daily sales")));
}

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
        serve({ { "counter_close",
            { { "sales_cash", "200.00" }, { "expenses_total", 30 },
                { "expenses", Json::array({ { { "particular", "Milk" }, { "amount", "30.00" } } }) },
                { "counted_cash", "165.00" }, { "shortage", c.shortage },
                { "suggested_owner_amount", "165.00" } } } });
        page.bind(api, "shop-1", &db);
        page.refresh();
        settle();
        QLabel *result = value_of(c.row);
        ASSERT_NE(result, nullptr) << c.row.toStdString();
        EXPECT_EQ(result->text(), c.amount);
        EXPECT_TRUE(result->styleSheet().contains(QLatin1String(c.colour)))
            << result->styleSheet().toStdString();
        EXPECT_EQ(value_of(QStringLiteral("    Milk"))->text(), QStringLiteral("₹30.00"));
        EXPECT_EQ(value_of(QStringLiteral("Give to owner"))->text(), QStringLiteral("₹165.00"));
    }
    EXPECT_EQ(label("statusOk")->text(), QStringLiteral("Counter closed"));

    serve(Json::object());
    page._set_period("yesterday");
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

    EXPECT_EQ(texts("kvValue"),
        (std::vector<QString> { QStringLiteral("Masala Tea"), QStringLiteral("2"), QStringLiteral("₹40.00"),
            QStringLiteral("Bun"), QStringLiteral("1"), QStringLiteral("₹10.00"), QStringLiteral("samosa"),
            QStringLiteral("1"), QStringLiteral("₹15.00") }));
    EXPECT_EQ(label("pageSub")->text(), QStringLiteral(" · "));
    EXPECT_EQ(texts("kvLabel"), (std::vector<QString> { QStringLiteral("T-0009 · Duplicate bill (staff)") }));
    EXPECT_EQ(texts("metricValue").back(), QStringLiteral("1 Bills · ₹40.00"));

    page._set_period("week");
    settle();
    EXPECT_TRUE(has(texts("emptyState"), QStringLiteral("No items sold in this period")));
    EXPECT_TRUE(has(texts("sectionTitle"), QStringLiteral("Items sold · This week")));
}

TEST_F(ReportsTest, TheHeroShowsThePeriodsFigures)
{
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
    const auto values = texts("metricValue");
    EXPECT_EQ(std::vector<QString>(values.begin(), values.begin() + 3),
        (std::vector<QString> {
            QStringLiteral("₹900.00"), QStringLiteral("₹334.50"), QStringLiteral("₹0.00") }));
    EXPECT_EQ(values[3], QStringLiteral("2 Bills · ₹60.00"));

    serve({ { "bill_count", 0 } });
    page._set_period("yesterday");
    EXPECT_EQ(label("metricLabel")->text(), QStringLiteral("YESTERDAY'S SALES"));
    EXPECT_EQ(texts("pageSub")[1], QStringLiteral("No bills in this period"));
    std::vector<bool> checked;
    for (QPushButton *pill : page.findChildren<QPushButton *>(QStringLiteral("catPill")))
        checked.push_back(pill->isChecked());
    EXPECT_EQ(checked, (std::vector<bool> { false, true, false }));
    EXPECT_EQ(server.requests_to(SUMMARY_PATH).back().params.at("period"), "yesterday");
}

TEST_F(ReportsTest, RefreshesWaitEightSecondsAfterASuccessOnly)
{
    page.refresh(true); // nothing bound: no request
    EXPECT_EQ(summary_requests(), 0u);

    page.bind(api, "shop-1", &db);
    EXPECT_EQ(summary_requests(), 1u);
    page.bind(api, "shop-1", nullptr); // same context: an unforced refresh within the gap
    page.refresh();
    clock.advance_ms(7999);
    page.refresh();
    EXPECT_EQ(summary_requests(), 1u);
    clock.advance_ms(1);
    page.refresh();
    EXPECT_EQ(summary_requests(), 2u);

    server.answer("GET", SUMMARY_PATH, ScriptedAnswer::json(500, R"({"detail": "boom"})"));
    clock.advance_ms(OwnerReportsPage::MIN_REFRESH_GAP_MS);
    page.refresh();
    const QString error = page.findChildren<QLabel *>(QStringLiteral("emptyState")).back()->text();
    EXPECT_TRUE(error.startsWith(QStringLiteral("HTTP 500"))) << error.toStdString();
    page.refresh(); // a failure starts no pause
    EXPECT_EQ(summary_requests(), 4u);

    serve(Json::object());
    page.refresh();
    EXPECT_TRUE(page.findChildren<QLabel *>(QStringLiteral("emptyState")).back()->text().isEmpty());
    page.bind(std::make_shared<ApiClient>(server.base_url(), "token-2"), "shop-1", nullptr); // a new client
    EXPECT_EQ(summary_requests(), 6u);
    page.bind(std::make_shared<ApiClient>(server.base_url()), "shop-1", nullptr); // no token: nothing
    EXPECT_EQ(summary_requests(), 6u);
}

class LiveSalesTabTest : public testing::ShellTest {
protected:
    static constexpr int LIVE_SALES_TAB = 1;
    static constexpr const char *OWNER_SUMMARY = "/api/v1/owner/shops/S1/summary";

    void SetUp() override
    {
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
    EXPECT_EQ(summaries(), 1u);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("heroTotal"))->text(), QStringLiteral("₹80.00"));
    tabs()->setCurrentIndex(LIVE_SALES_TAB); // within 8 s of the last refresh
    EXPECT_EQ(summaries(), 1u);

    window->logout();
    page->refresh(true);
    EXPECT_EQ(summaries(), 1u);
}

} // namespace
} // namespace brewnest
