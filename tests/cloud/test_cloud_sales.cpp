// tillowave-cloud: bill, void and counter-close uploads and the owner's summary.

#include "core/instant.h"
#include "demo_cloud.h"

#include <QTimeZone>

#include <gmock/gmock.h>
#include <httplib.h>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using Json = ApiClient::Json;

// Midnight of today's business date in India, as a UTC instant.
QDateTime india_midnight_today()
{
    // The date has to be taken in India, not in UTC. At 20:00 UTC on 9 May it is already 01:30 on
    // 10 May there, so the result is midnight of 10 May, which is 18:30 UTC on 9 May.
    const QTimeZone india("Asia/Kolkata");
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(india).date();
    return QDateTime(today, QTime(0, 0), india).toUTC();
}

Json bill(const std::string &local_id, const std::string &mode, const QDateTime &when, int tea_qty,
    const std::string &cashier = DEMO_CASHIER)
{
    // The price is fixed at 12, so the expected totals in the tests follow from the quantity
    // alone: tea_qty 3 gives "36.00".
    const std::string value = std::to_string(12 * tea_qty) + ".00";
    // A complimentary bill has a total of 0, but its line subtotal and list_total keep the full
    // value. The summary can therefore report what was given away without counting it as money
    // taken.
    return { { "local_id", local_id }, { "bill_number", "T-" + local_id },
        { "total", mode == "complimentary" ? "0" : value }, { "discount", "0" }, { "tax", "0.00" },
        { "payment_mode", mode }, { "created_at", iso_utc(when) },
        { "items",
            { { { "item_id", nullptr }, { "item_name", "SMALL TEA" }, { "qty", tea_qty },
                { "unit_price", "12" }, { "subtotal", value } } } },
        { "list_total", value }, { "created_by", cashier } };
}

Json void_payload(const std::string &local_id, const std::string &reason)
{
    // The local_id in the payload has to equal the bill id passed to void_bill; SalesRefusals
    // checks that a mismatch is answered with 422.
    return { { "local_id", local_id }, { "reason", reason }, { "voided_by", DEMO_CASHIER },
        { "voided_by_role", "cashier" }, { "voided_at", iso_utc(QDateTime::currentDateTimeUtc()) } };
}

// Fixture for the sales tests: one session uploads as the cashier and another reads the summary as
// the owner, because the service refuses the summary to a cashier. The expected counts start from
// zero, so each test relies on a shop without earlier bills.
class CloudSalesTest : public DemoCloudTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the sign-ins after it need the service.
        DemoCloudTest::SetUp();
        cashier = signed_in(DEMO_CASHIER);
        owner = signed_in(DEMO_OWNER);
        // Early in the business day, so that the bills below stay on today whenever the test runs.
        morning = india_midnight_today().addSecs(60 * 60);
    }

    std::unique_ptr<ApiClient> cashier, owner;
    // 01:00 in India on the current business day, as a UTC instant. Tests add small offsets to it,
    // and its sales fall into hourly bucket 1.
    QDateTime morning;
};

TEST_F(CloudSalesTest, BillSyncIsIdempotentAndCorrectionsReplace)
{
    // The local_id is what identifies a bill. The first two uploads share "b1" and count once, so
    // the total is 24.00 + 12.00 = 36.00; counting the repeat would give 60.00.
    cashier->sync_bill(DEMO_SHOP, bill("b1", "cash", morning, 2));
    cashier->sync_bill(DEMO_SHOP, bill("b1", "cash", morning, 2)); // the answer was lost, the POS sends again
    cashier->sync_bill(DEMO_SHOP, bill("b2", "upi", morning.addSecs(60), 1));
    Json summary = owner->fetch_summary(DEMO_SHOP, "today");
    EXPECT_EQ(summary["bill_count"], 2);
    EXPECT_EQ(summary["today_total"], "36.00");
    EXPECT_EQ(summary["cash_total"], "24.00");
    EXPECT_EQ(summary["upi_total"], "12.00");

    // A quantity correction re-sends the whole bill: it replaces the earlier figures and lines.
    cashier->sync_bill(DEMO_SHOP, bill("b1", "cash", morning, 1));
    summary = owner->fetch_summary(DEMO_SHOP, "today");
    EXPECT_EQ(summary["bill_count"], 2);
    EXPECT_EQ(summary["cash_total"], "12.00");
    // Lines are summed per item over all bills, so both bills end up in one entry. Its quantity is
    // 1 from the corrected b1 plus 1 from b2; had the old line of b1 been kept, it would be 4.
    ASSERT_EQ(summary["items"].size(), 1u);
    EXPECT_EQ(summary["items"][0]["qty"], 2);
    EXPECT_EQ(summary["items"][0]["amount"], "24.00");
}

TEST_F(CloudSalesTest, SummaryFiguresOfOneDay)
{
    cashier->sync_bill(DEMO_SHOP, bill("c1", "cash", morning, 2));
    cashier->sync_bill(DEMO_SHOP, bill("c2", "complimentary", morning.addSecs(120), 1));
    // This bill is voided at once, so its 3 x 12 = 36.00 may appear only in the void figures and
    // not in the day's count, total or items.
    cashier->sync_bill(DEMO_SHOP, bill("c3", "cash", morning.addSecs(3 * 3600), 3));
    cashier->void_bill(DEMO_SHOP, "c3", void_payload("c3", "wrong order"));
    // Sold before midnight in India: yesterday, though it is the same UTC day at times.
    cashier->sync_bill(DEMO_SHOP, bill("y1", "upi", india_midnight_today().addSecs(-15 * 60), 4));

    const Json today = owner->fetch_summary(DEMO_SHOP, "today");
    EXPECT_EQ(today["shop_id"], DEMO_SHOP);
    EXPECT_EQ(today["shop_name"], "Demo Tea Shop");
    // The two bills are c1 and c2. A complimentary bill is counted but adds nothing to
    // today_total, which stays at the 24.00 of c1.
    EXPECT_EQ(today["bill_count"], 2);
    EXPECT_EQ(today["today_total"], "24.00");
    EXPECT_EQ(today["complimentary_total"], "12.00");
    EXPECT_EQ(today["void_count"], 1);
    EXPECT_EQ(today["void_total"], "36.00");
    ASSERT_EQ(today["voids"].size(), 1u);
    EXPECT_EQ(today["voids"][0]["bill_number"], "T-c3");
    EXPECT_EQ(today["voids"][0]["reason"], "wrong order");
    EXPECT_EQ(today["voids"][0]["voided_by"], DEMO_CASHIER);
    // The session starts with the earliest bill of the day, here c1, and not at midnight.
    EXPECT_EQ(today["session_start"], iso_utc(morning));
    EXPECT_EQ(today["bucket_kind"], "hour");
    EXPECT_EQ(today["hourly"].size(), 24u);
    EXPECT_EQ(today["hourly"][1]["total"], "24.00"); // 01:00 in India
    // Two from c1 and one from c2; the three of the voided c3 are left out.
    EXPECT_EQ(today["items"][0]["qty"], 3); // complimentary goods count as sold
    EXPECT_TRUE(today["counter_close"].is_null());

    const Json yesterday = owner->fetch_summary(DEMO_SHOP, "yesterday");
    EXPECT_EQ(yesterday["bill_count"], 1);
    EXPECT_EQ(yesterday["upi_total"], "48.00");
    // y1 was sold at 23:45 in India, so its 4 x 12 = 48.00 lands in the last bucket of yesterday.
    EXPECT_EQ(yesterday["hourly"][23]["total"], "48.00");
}

TEST_F(CloudSalesTest, WeekHasDailyBucketsFromMonday)
{
    cashier->sync_bill(DEMO_SHOP, bill("w1", "cash", morning, 1));
    const Json week = owner->fetch_summary(DEMO_SHOP, "week");
    EXPECT_EQ(week["bucket_kind"], "day");
    const QDate today = morning.toTimeZone(QTimeZone("Asia/Kolkata")).date();
    // Qt numbers the days from Monday as 1 to Sunday as 7, and the week ends with today. On a
    // Wednesday there are 3 buckets, and the first is 1 - 3 = -2 days from today, which is Monday.
    ASSERT_EQ(week["daily"].size(), static_cast<std::size_t>(today.dayOfWeek()));
    EXPECT_EQ(
        week["daily"][0]["day"], today.addDays(1 - today.dayOfWeek()).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(week["daily"].back()["total"], "12.00");
    EXPECT_FALSE(week["daily"].back()["day_label"].get<std::string>().empty());
    EXPECT_GE(week["bill_count"].get<int>(), 1);
}

TEST_F(CloudSalesTest, VoidBeforeItsBillIsKeptAndApplied)
{
    // The service does not know this bill yet. It accepts the void as pending and leaves it out of
    // the figures until the bill arrives.
    const Json kept = cashier->void_bill(DEMO_SHOP, "late", void_payload("late", "customer left"));
    EXPECT_EQ(kept["status"], "pending");
    EXPECT_EQ(owner->fetch_summary(DEMO_SHOP)["void_count"], 0);

    // The upload itself applies the waiting void, so the bill never counts as a sale and no second
    // void request is needed.
    const Json synced = cashier->sync_bill(DEMO_SHOP, bill("late", "cash", morning, 1));
    EXPECT_EQ(synced["status"], "voided");
    // Sending the bill or the void again changes nothing.
    cashier->sync_bill(DEMO_SHOP, bill("late", "cash", morning, 1));
    EXPECT_EQ(
        cashier->void_bill(DEMO_SHOP, "late", void_payload("late", "customer left"))["status"], "voided");
    // One void and no bill, after two uploads and two voids of the same id: a repeated upload must
    // not bring a voided bill back.
    const Json summary = owner->fetch_summary(DEMO_SHOP);
    EXPECT_EQ(summary["void_count"], 1);
    EXPECT_EQ(summary["bill_count"], 0);
    EXPECT_EQ(summary["voids"][0]["reason"], "customer left");
}

// Two counters of one shop number their bills alike; each bill is kept with its counter.
TEST_F(CloudSalesTest, SummaryTotalsPerCounter)
{
    // The payload is taken by value, so the lambda changes its own copy. It replaces the "T-"
    // number that bill() sets.
    const auto at_counter = [](Json payload, const std::string &code, const std::string &number) {
        payload["counter_code"] = code;
        payload["bill_number"] = number;
        return payload;
    };
    cashier->sync_bill(DEMO_SHOP, at_counter(bill("a1", "cash", morning, 1), "A", "A-0001"));
    cashier->sync_bill(DEMO_SHOP, at_counter(bill("a2", "upi", morning.addSecs(60), 2), "A", "A-0002"));
    cashier->sync_bill(DEMO_SHOP, at_counter(bill("b1", "cash", morning.addSecs(120), 3), "B", "B-0001"));
    // This bill carries the same number as a1 but another local_id and counter. If the number
    // identified a bill, it would replace a1 and counter A would lose its sale.
    cashier->sync_bill(DEMO_SHOP, at_counter(bill("b2", "cash", morning.addSecs(180), 1), "B", "A-0001"));
    cashier->sync_bill(DEMO_SHOP, bill("t1", "cash", morning.addSecs(240), 1)); // a PC without a code
    cashier->void_bill(DEMO_SHOP, "a2", void_payload("a2", "wrong order"));

    const Json summary = owner->fetch_summary(DEMO_SHOP);
    // Five uploads less the voided a2 leave four bills: 12 + 36 + 12 + 12 = 72.00.
    EXPECT_EQ(summary["bill_count"], 4);
    EXPECT_EQ(summary["today_total"], "72.00");
    // The whole array is compared, so the order matters as well: sales without a counter code come
    // first, then A, then B. Counter B has 36.00 + 12.00 = 48.00.
    EXPECT_EQ(summary["counters"], Json::parse(R"([{"counter_code": null, "bill_count": 1, "total": "12.00"},
                        {"counter_code": "A", "bill_count": 1, "total": "12.00"},
                        {"counter_code": "B", "bill_count": 2, "total": "48.00"}])"));
    ASSERT_EQ(summary["voids"].size(), 1u);
    // The void payload names no counter or bill number, so both must come from the stored bill.
    EXPECT_EQ(summary["voids"][0]["counter_code"], "A");
    EXPECT_EQ(summary["voids"][0]["bill_number"], "A-0002");
}

TEST_F(CloudSalesTest, CounterCloseFiguresFollowTheBills)
{
    cashier->sync_bill(DEMO_SHOP, bill("k1", "cash", morning, 10)); // 120.00 cash
    cashier->sync_bill(DEMO_SHOP, bill("k2", "upi", morning, 2)); // 24.00 upi
    cashier->sync_bill(DEMO_SHOP, bill("k3", "cash", morning, 5, DEMO_MANAGER)); // someone else's
    const std::string biz_date = biz_date_key(morning);
    const Json close = { { "biz_date", biz_date }, { "cashier", DEMO_CASHIER }, { "counted_cash", "95.00" },
        { "petty_cash", "0.00" }, { "eod_petty_cash", "0.00" }, { "notes", "ok" },
        { "expenses", { { { "particular", "Milk" }, { "amount", "30.00" } } } } };
    const Json answer = cashier->sync_counter_close(DEMO_SHOP, close);
    // Only the closing cashier's own bills count, so the 5 x 12 = 60.00 cash of k3 is left out.
    EXPECT_EQ(answer["sales_cash"], "120.00");
    // Expected cash is cash sales less expenses, 120.00 - 30.00 = 90.00; the petty cash figures
    // are zero here. The shortage field holds counted less expected, 95.00 - 90.00 = 5.00, so a
    // drawer with more cash than expected gives a positive figure.
    EXPECT_EQ(answer["expected_cash"], "90.00");
    EXPECT_EQ(answer["shortage"], "5.00");

    // A correction after the close changes the figures the owner sees.
    cashier->sync_bill(DEMO_SHOP, bill("k1", "cash", morning, 8));
    const Json cc = owner->fetch_summary(DEMO_SHOP)["counter_close"];
    ASSERT_TRUE(cc.is_object());
    EXPECT_EQ(cc["sales_cash"], "96.00");
    EXPECT_EQ(cc["sales_upi"], "24.00");
    EXPECT_EQ(cc["expenses_total"], "30.00");
    EXPECT_EQ(cc["expenses"][0]["particular"], "Milk");
    EXPECT_EQ(cc["counted_cash"], "95.00");
    // The counted cash stays as entered while the figures around it are worked out again. The
    // corrected k1 is 8 x 12 = 96.00, so expected cash is 96.00 - 30.00 = 66.00 and the difference
    // is 95.00 - 66.00 = 29.00.
    EXPECT_EQ(cc["expected_cash"], "66.00");
    EXPECT_EQ(cc["shortage"], "29.00");
    EXPECT_EQ(cc["suggested_owner_amount"], "95.00");

    // Closing again the same day replaces the earlier close.
    Json again = close;
    // Counting exactly the expected 66.00 brings the difference to zero, which shows that the
    // second close took the place of the first.
    again["counted_cash"] = "66.00";
    cashier->sync_counter_close(DEMO_SHOP, again);
    EXPECT_EQ(owner->fetch_summary(DEMO_SHOP)["counter_close"]["shortage"], "0.00");
}

// The cashier billed on after closing: those bills were not in the counted drawer, so the close
// keeps its own figures and the later sales come apart.
TEST_F(CloudSalesTest, SalesAfterTheCloseAreToldApartNotTakenForAShortage)
{
    cashier->sync_bill(DEMO_SHOP, bill("m1", "cash", morning, 10)); // 120.00 cash
    const std::string biz_date = biz_date_key(morning);
    const Json close = { { "biz_date", biz_date }, { "cashier", DEMO_CASHIER }, { "counted_cash", "120.00" },
        { "expenses", Json::array() } };
    EXPECT_EQ(cashier->sync_counter_close(DEMO_SHOP, close)["after_close"]["bill_count"], 0);

    // Two seconds ahead of now puts these bills clearly after the close, even if times are
    // compared in whole seconds.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(2);
    cashier->sync_bill(DEMO_SHOP, bill("m2", "cash", later, 15)); // 180.00 cash
    cashier->sync_bill(DEMO_SHOP, bill("m3", "upi", later, 3)); // 36.00 upi
    cashier->sync_bill(DEMO_SHOP, bill("m4", "cash", later, 1, DEMO_MANAGER)); // not this cashier's
    const Json cc = owner->fetch_summary(DEMO_SHOP)["counter_close"];
    ASSERT_TRUE(cc.is_object());
    EXPECT_EQ(cc["sales_cash"], "120.00");
    EXPECT_EQ(cc["sales_upi"], "0.00");
    // If the later 180.00 were taken into the close, expected cash would be 300.00 against the
    // 120.00 counted.
    EXPECT_EQ(cc["expected_cash"], "120.00");
    EXPECT_EQ(cc["shortage"], "0.00");
    // The later sales are m2 with 15 x 12 = 180.00 and m3 with 3 x 12 = 36.00, together 216.00.
    // The manager's m4 is left out here just as it would be in the close itself.
    EXPECT_EQ(
        cc["after_close"], Json::parse(R"({"bill_count": 2, "sales_cash": "180.00", "sales_upi": "36.00",
                                   "complimentary_value": "0.00", "sales_total": "216.00"})"));
}

// A close queued offline reaches the service after the bills sold behind it: its own close time
// still splits them. A close time ahead of the service's clock counts as now.
TEST_F(CloudSalesTest, TheCountersCloseTimeSplitsTheBillsWhenTheCloseArrivesLate)
{
    const QDateTime sold_before = morning;
    // The close lies between the two bills: l1 at 01:00:00, the close at 01:00:30 and l2 at
    // 01:01:00. Both bills are uploaded first, so the order of arrival cannot produce the right
    // split.
    const QDateTime closed = sold_before.addSecs(30);
    cashier->sync_bill(DEMO_SHOP, bill("l1", "cash", sold_before, 10)); // 120.00 cash
    cashier->sync_bill(DEMO_SHOP, bill("l2", "cash", closed.addSecs(30), 15)); // 180.00, after the close
    Json close = { { "biz_date", biz_date_key(sold_before) }, { "cashier", DEMO_CASHIER },
        { "counted_cash", "120.00" }, { "expenses", Json::array() }, { "closed_at", iso_utc(closed) } };
    Json cc = cashier->sync_counter_close(DEMO_SHOP, close);
    EXPECT_EQ(cc["sales_cash"], "120.00");
    EXPECT_EQ(cc["shortage"], "0.00");
    EXPECT_EQ(cc["after_close"]["bill_count"], 1);
    EXPECT_EQ(cc["after_close"]["sales_cash"], "180.00");

    // With the close time cut back to now, both bills lie before it. Their cash adds up to 120.00
    // + 180.00 = 300.00 and nothing is left for after_close.
    close["closed_at"] = iso_utc(QDateTime::currentDateTimeUtc().addDays(1));
    cc = cashier->sync_counter_close(DEMO_SHOP, close);
    EXPECT_EQ(cc["sales_cash"], "300.00") << "a close time from a clock ahead counts as now";
    EXPECT_EQ(cc["after_close"]["bill_count"], 0);
}

TEST_F(CloudSalesTest, SalesRefusals)
{
    // Each bad payload starts as a valid bill and is broken in one place, so the refusal can only
    // come from that field.
    Json bad_line = bill("r1", "cash", morning, 1);
    bad_line["items"][0]["qty"] = "two";
    Json bad_time = bill("r2", "cash", morning, 1);
    bad_time["created_at"] = "yesterday";
    Json no_id = bill("r3", "cash", morning, 1);
    no_id.erase("local_id");
    // The path is a JSON pointer: "/items/0/qty" reaches the quantity of the first line. Each call
    // builds a fresh bill, so the changes do not add up.
    auto changed = [&](const char *where, const Json &value) {
        Json body = bill("r4", "cash", morning, 1);
        body[Json::json_pointer(where)] = value;
        return body;
    };
    // The last column is the field path expected in the error text. 3000000000 does not fit a
    // signed 32-bit integer, and 18446744073709551615 would turn into -1 if converted to a signed
    // 64-bit one, so the range has to be checked before any narrowing. The item name with control
    // bytes needs its explicit length of 8, because it holds a NUL, and a split literal, because
    // the "d" would otherwise be read as part of the hex escape.
    const struct {
        const char *what;
        Json body;
        const char *where;
    } invalid[] = {
        { "quantity not a number", bad_line, R"(["body","items",0,"qty"])" },
        { "time not an instant", bad_time, R"(["body","created_at"])" },
        { "no local id", no_id, R"(["body","local_id"])" },
        { "total in exponent form", changed("/total", "1e999999"), R"(["body","total"])" },
        { "total too large", changed("/total", "1000000000000.00"), R"(["body","total"])" },
        { "tax with three places", changed("/tax", "0.125"), R"(["body","tax"])" },
        { "negative discount", changed("/discount", "-1"), R"(["body","discount"])" },
        { "price as NaN", changed("/items/0/unit_price", "NaN"), R"(["body","items",0,"unit_price"])" },
        { "quantity 0", changed("/items/0/qty", 0), R"(["body","items",0,"qty"])" },
        { "quantity past 99999", changed("/items/0/qty", 3000000000LL), R"(["body","items",0,"qty"])" },
        { "quantity past 64 bits", changed("/items/0/qty", 18446744073709551615ULL),
            R"(["body","items",0,"qty"])" },
        { "drawer kick in a name",
            changed("/items/0/item_name",
                std::string("TEA\x1bp\0\x19"
                            "d",
                    8)),
            R"(["body","items",0,"item_name"])" },
    };
    // The status alone would not show which field was refused, so the path in the message is
    // checked too. An accepted bill fails the test but lets the remaining cases run.
    for (const auto &c : invalid) {
        try {
            cashier->sync_bill(DEMO_SHOP, c.body);
            ADD_FAILURE() << c.what;
        } catch (const ApiError &error) {
            EXPECT_EQ(error.status(), 422) << c.what;
            EXPECT_THAT(error.what(), HasSubstr(c.where)) << c.what;
        }
    }
    EXPECT_EQ(refusal([&] { cashier->void_bill(DEMO_SHOP, "r1", void_payload("other", "mismatch")); }), 422);
    // The text has the shape of a date but names month 13, so checking the pattern alone would let
    // it through.
    EXPECT_EQ(refusal([&] {
        cashier->sync_counter_close(DEMO_SHOP, { { "biz_date", "2024-13-01" }, { "counted_cash", "1" } });
    }),
        422);
    EXPECT_EQ(refusal([&] {
        cashier->sync_counter_close(
            DEMO_SHOP, { { "biz_date", "2024-05-01" }, { "counted_cash", "1e999999" } });
    }),
        422);

    // Only the owner reads the summary, and only of their shops; periods are checked.
    EXPECT_EQ(refusal([&] { cashier->fetch_summary(DEMO_SHOP); }), 403);
    // A manager is refused like a cashier; the summary is not open to every senior role.
    EXPECT_EQ(refusal([&] { signed_in(DEMO_MANAGER)->fetch_summary(DEMO_SHOP); }), 403);
    EXPECT_EQ(refusal([&] { owner->fetch_summary(DEMO_SHOP, "month"); }), 422);
    // A shop the user has no access to gives 403 and not 404, for reading as well as for
    // uploading.
    EXPECT_EQ(refusal([&] { owner->fetch_summary("NOSHOP"); }), 403);
    EXPECT_EQ(refusal([&] { cashier->sync_bill("NOSHOP", bill("r4", "cash", morning, 1)); }), 403);

    // Nothing refused reached the figures.
    EXPECT_EQ(owner->fetch_summary(DEMO_SHOP)["bill_count"], 0);

    httplib::Client raw("127.0.0.1", cloud.port());
    Json huge = bill("r5", "cash", morning, 1);
    // Apart from the 300 KiB name, the bill is well formed and carries a valid token, so the 413
    // comes from the size of the body and not from a failed sign-in or field check.
    huge["created_by"] = std::string(300 * 1024, 'x');
    const auto answer = raw.Post("/api/v1/shops/DEMO01/bills/sync",
        { { "Authorization", "Bearer " + cashier->token().value() } }, huge.dump(), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
}

} // namespace
} // namespace brewnest::testing
