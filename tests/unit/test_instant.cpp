/*
 * Pins down how instants are written as text, read back, and assigned to a business day in the
 * shop's time zone. Tables of cases go through the parser, the offset check and the date lookup,
 * which must agree in refusing malformed text. Text without an offset is read as UTC, and the
 * offset check is what tells it apart from text that states one. Business dates can be asked for
 * from stored text or from a date-time, and both routes follow the Kolkata calendar.
 */
#include "core/instant.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

using namespace brewnest;

namespace {

// UTC is given explicitly so that the expected values do not depend on the time zone of the
// machine running the tests.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(Instant, IsoTextIsUtcWithFractionOnlyWhenNonZero)
{
    EXPECT_EQ(iso_utc(utc(2024, 5, 1, 10, 20, 30)), "2024-05-01T10:20:30+00:00");
    // Milliseconds are padded to six digits, so 123 becomes .123000.
    EXPECT_EQ(iso_utc(utc(2024, 5, 1, 10, 20, 30, 123)), "2024-05-01T10:20:30.123000+00:00");
    // 01:30 on 2 May at +05:30 is 20:00 on 1 May in UTC, so the date moves back as well.
    const QDateTime kolkata(QDate(2024, 5, 2), QTime(1, 30), QTimeZone("Asia/Kolkata"));
    EXPECT_EQ(iso_utc(kolkata), "2024-05-01T20:00:00+00:00");
    EXPECT_EQ(iso_utc(utc(999, 1, 2, 3, 4, 5, 1)), "0999-01-02T03:04:05.001000+00:00");
    EXPECT_EQ(iso_utc(utc(2024, 12, 31, 23, 59, 59, 999)), "2024-12-31T23:59:59.999000+00:00");
}

struct ParseCase {
    const char *text;
    QDateTime instant;
    bool has_offset;
};

TEST(Instant, ParsesOffsetsZuluAndBareTextAsUtc)
{
    // The offset is subtracted from the written time: 23:00 at -23:59 is 22:59 the next day.
    // Digits past the millisecond are dropped, so .123456 gives 123 ms, while .5 means 500 ms.
    const std::vector<ParseCase> cases = {
        { "2024-05-01T10:20:30+00:00", utc(2024, 5, 1, 10, 20, 30), true },
        { "2024-05-01T10:20:30.123456+00:00", utc(2024, 5, 1, 10, 20, 30, 123), true },
        { "2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30), true },
        { "2024-05-01T15:50:30+05:30", utc(2024, 5, 1, 10, 20, 30), true },
        { "2024-05-01T05:20:30-0500", utc(2024, 5, 1, 10, 20, 30), true },
        { "2024-05-01T23:00:00-23:59", utc(2024, 5, 2, 22, 59), true },
        { "2024-05-01T23:00:00+23:59", utc(2024, 4, 30, 23, 1), true },
        { "2024-05-01T10:20:30+14:00", utc(2024, 4, 30, 20, 20, 30), true },
        { "2024-05-01T10:20:30-15:30", utc(2024, 5, 2, 1, 50, 30), true },
        { "2024-05-01T10:20:30-00:00", utc(2024, 5, 1, 10, 20, 30), true },
        { "2024-05-01T10:20:30.5-23:00", utc(2024, 5, 2, 9, 20, 30, 500), true },
        { "2024-05-01T10:20:30", utc(2024, 5, 1, 10, 20, 30), false },
        { "2024-05-01 10:20", utc(2024, 5, 1, 10, 20), false },
        { "2024-05-01", utc(2024, 5, 1, 0, 0), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_instant(c.text);
        // Stops the test before an empty optional is dereferenced.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.instant);
        EXPECT_EQ(has_utc_offset(c.text), c.has_offset);
    }
}

TEST(Instant, RefusesTextThatIsNotAnInstant)
{
    // Several entries sit just past an accepted form: seven fraction digits where six pass, and
    // +24:00 where +23:59 passes. Month 13 and 30 February have the right shape but do not exist.
    for (const char *text : { "", "yesterday", "2024-13-01T00:00:00", "2024-02-30", "2024-05-01T25:00:00",
             "2024-05-01T10:20:30+", "2024-05-01T10:20:30.", "2024-05-01T10:20:30.1234567",
             "2024-05-01T10:20:30 junk", "24-05-01", "2024-05-01T10:20:30+24:00", "2024-05-01T10:20:30-05:60",
             "2024-05-01T10:20:30+05", "2024-05-01T10:20:30+5:30", "2024-05-01T10:20:30+05:3",
             "2024-05-01T10:20:30+05:30:00", "2024-05-01T10:20:30-+05:30", "2024-05-01T10:20:30+-05:30",
             "2024-05-01T10:20:30Z+05:30", "2024-05-01T10:20:30+05::30" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_instant(text).has_value());
        // A plausible offset is not enough: the whole text must parse before it counts as having
        // one.
        EXPECT_FALSE(has_utc_offset(text));
        EXPECT_FALSE(biz_date_of(text).has_value());
    }
}

struct BizDateCase {
    const char *stored;
    const char *biz_date;
};

TEST(Instant, BusinessDateIsTheKolkataCalendarDate)
{
    // Midnight in Kolkata falls at 18:30 UTC, so 18:29:59 is still 1 May and 18:30:00 is already 2
    // May. The bare 20:00 is taken as UTC, which makes it 01:30 on 2 May.
    const std::vector<BizDateCase> cases = {
        { "2024-05-01T18:00:00+00:00", "2024-05-01" },
        { "2024-05-01T18:29:59+00:00", "2024-05-01" },
        { "2024-05-01T18:30:00+00:00", "2024-05-02" },
        { "2024-05-01T18:45:00+00:00", "2024-05-02" },
        { "2024-05-01T20:00:00", "2024-05-02" },
        { "2024-05-01T23:59:00+05:30", "2024-05-01" },
        { "2024-12-31T19:00:00Z", "2025-01-01" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(biz_date_of(c.stored), std::optional<std::string>(c.biz_date));
    }
    EXPECT_EQ(biz_date_key(utc(2024, 5, 1, 18, 45)), "2024-05-02");
}

TEST(Instant, BusinessDateFollowsTheZoneHistoryInAnyOrder)
{
    // Kolkata kept +06:30 in parts of 1942 to 1945; instants jump between eras and day edges.
    const std::vector<QDateTime> instants = { utc(2024, 5, 1, 18, 29, 59, 999), utc(1943, 1, 1, 17, 45),
        utc(2024, 5, 1, 18, 30), utc(1942, 6, 1, 18, 15), utc(1945, 10, 14, 17, 45), utc(1900, 1, 1, 18, 0),
        utc(1969, 12, 31, 18, 29, 59), utc(1969, 12, 31, 18, 30), utc(1943, 1, 1, 18, 15),
        utc(2100, 2, 28, 18, 30) };
    for (const QDateTime &instant : instants) {
        SCOPED_TRACE(instant.toString(Qt::ISODateWithMs).toStdString());
        // The expected date comes from Qt's full zone conversion, which serves as the reference.
        EXPECT_EQ(biz_date_key(instant),
            instant.toTimeZone(shop_time_zone()).date().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    }
    // An invalid date-time gives an empty key.
    EXPECT_EQ(biz_date_key(QDateTime()), "");
}

} // namespace
