/*
 * Turns ISO 8601 text into UTC instants and back, and works out the shop's business date of an
 * instant. The functions that take text go through read_instant, which walks it once with a Reader
 * and refuses anything left over. Business dates add the shop zone's offset to the epoch
 * milliseconds and count whole days, with that offset kept per thread. Four-digit years are
 * written digit by digit into a small buffer; other dates take a slower general path.
 */
#include "core/instant.h"

#include <QTimeZone>

#include <cstdio>
#include <limits>

namespace brewnest {

namespace {

// What read_instant found: the instant already moved to UTC, and whether the text named an offset,
// which the UTC value alone cannot show.
struct ParsedInstant {
    QDateTime instant;
    bool has_offset = false;
};

// Moves forward over the text. pos_ never passes the end, so size minus pos_ cannot wrap around. A
// failed step may leave its output half built, so read_instant gives up at the first required part
// that fails.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    bool at_end() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++pos_;
        return true;
    }
    // Exactly `count` ASCII digits.
    bool number(int count, int &out)
    {
        if (text_.size() - pos_ < static_cast<std::size_t>(count))
            return false;
        out = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[pos_ + static_cast<std::size_t>(i)];
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        pos_ += static_cast<std::size_t>(count);
        return true;
    }
    // One to six fraction digits, as microseconds.
    bool fraction(int &micros)
    {
        int digits = 0;
        micros = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (++digits > 6)
                return false;
            micros = micros * 10 + (text_[pos_++] - '0');
        }
        // Scales up to six digits: "5" becomes 500000 and "123" becomes 123000.
        for (int i = digits; i < 6; ++i)
            micros *= 10;
        // A point with no digit after it is refused.
        return digits > 0;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// ISO 8601 as stored: date, optional time (T or space), optional fraction, optional offset.
std::optional<ParsedInstant> read_instant(std::string_view text)
{
    Reader in(text);
    int year = 0, month = 0, day = 0;
    if (!in.number(4, year) || !in.take('-') || !in.number(2, month) || !in.take('-') || !in.number(2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, micros = 0;
    int offset_seconds = 0;
    bool has_offset = false;
    // A date alone stands for midnight UTC. An offset is looked for only after a time.
    if (in.take('T') || in.take(' ')) {
        if (!in.number(2, hour) || !in.take(':') || !in.number(2, minute))
            return std::nullopt;
        if (in.take(':')) {
            if (!in.number(2, second))
                return std::nullopt;
            if (in.take('.') && !in.fraction(micros))
                return std::nullopt;
        }
        if (in.take('Z')) {
            has_offset = true;
        } else if (in.peek('+') || in.peek('-')) {
            int sign = 1;
            if (in.take('-'))
                sign = -1;
            else
                in.take('+');
            int offset_hours = 0, offset_minutes = 0;
            if (!in.number(2, offset_hours))
                return std::nullopt;
            // The colon is optional but the minutes are not: "+05:30" and "+0530" are read, "+05"
            // is refused.
            in.take(':');
            if (!in.number(2, offset_minutes) || offset_hours > 23 || offset_minutes > 59)
                return std::nullopt;
            // "+05:30" gives 19800, which is taken off below, so 10:20+05:30 becomes 04:50 UTC.
            offset_seconds = sign * (offset_hours * 3600 + offset_minutes * 60);
            has_offset = true;
        }
    }
    if (!in.at_end())
        return std::nullopt;
    // QTime holds milliseconds, so .123456 is kept as 123 ms. Its validity check also refuses hour
    // 24 and second 60.
    const QTime time(hour, minute, second, micros / 1000);
    if (!time.isValid())
        return std::nullopt;

    ParsedInstant parsed;
    // Shifted by hand: QTimeZone knows offsets only up to 14 hours and reads larger ones as UTC.
    parsed.instant = QDateTime(date, time, QTimeZone::utc()).addSecs(-offset_seconds);
    parsed.has_offset = has_offset;
    return parsed;
}

// Writes `value` (0 <= value < 10^width) as `width` digits.
char *put_digits(char *at, int value, int width)
{
    // Filled from the last digit back, so 7 in width 2 gives "07". No terminator is written;
    // callers go on from the returned end.
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

// The years every instant of a sale has; others go through Qt's own formatting.
bool is_four_digit_year(const QDate &date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

// YYYY-MM-DD of a date with a four-digit year.
char *put_date(char *at, const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    at = put_digits(at, year, 4);
    *at++ = '-';
    at = put_digits(at, month, 2);
    *at++ = '-';
    return put_digits(at, day, 2);
}

} // namespace

// The zone is built on the first call and lives as long as the process, so the returned reference
// can be kept.
const QTimeZone &shop_time_zone()
{
    // Asia/Kolkata keeps +05:30 all year; the fixed offset stands in where no zone data exists.
    static const QTimeZone zone = [] {
        QTimeZone kolkata("Asia/Kolkata");
        return kolkata.isValid() ? kolkata : QTimeZone(19800);
    }();
    return zone;
}

namespace {

// Kolkata's offset has stood since 1945, so the zone's answer for an instant is kept for the
// instants up to its next transition (none); each thread keeps its own.
int shop_offset_seconds(const QDateTime &instant)
{
    // Half-open range of epoch milliseconds that share one offset. It begins at the instant asked
    // about, not at the transition before it, so an earlier instant asks the zone again.
    struct Span {
        qint64 from = 0;
        qint64 until = 0; // empty until first asked
        int offset = 0;
    };
    thread_local Span span;
    const qint64 at = instant.toMSecsSinceEpoch();
    if (at < span.from || at >= span.until) {
        const QTimeZone &zone = shop_time_zone();
        const QTimeZone::OffsetData next = zone.nextTransition(instant);
        span.offset = zone.offsetFromUtc(instant);
        span.from = at;
        span.until
            = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }
    return span.offset;
}

} // namespace

std::string iso_utc(const QDateTime &instant)
{
    const QDateTime utc = instant.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Six digits or none: 123 ms is written as .123000.
    const int micros = time.msec() * 1000;
    if (is_four_digit_year(date) && time.isValid()) {
        char text[40];
        char *at = put_date(text, date);
        *at++ = 'T';
        at = put_digits(at, time.hour(), 2);
        *at++ = ':';
        at = put_digits(at, time.minute(), 2);
        *at++ = ':';
        at = put_digits(at, time.second(), 2);
        if (micros != 0) {
            *at++ = '.';
            at = put_digits(at, micros, 6);
        }
        return std::string(text, at) + "+00:00";
    }
    // The width in %04d is only a minimum, so year 12345 keeps its five digits; parse_instant does
    // not read such text back.
    char buffer[48];
    if (micros != 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00", date.year(),
            date.month(), date.day(), time.hour(), time.minute(), time.second(), micros);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", date.year(), date.month(),
            date.day(), time.hour(), time.minute(), time.second());
    }
    return buffer;
}

std::optional<QDateTime> parse_instant(std::string_view text)
{
    auto parsed = read_instant(text);
    if (!parsed)
        return std::nullopt;
    return parsed->instant;
}

// False covers both text without an offset and text that is not an instant.
bool has_utc_offset(std::string_view text)
{
    const auto parsed = read_instant(text);
    return parsed && parsed->has_offset;
}

// An invalid instant gives empty text. 20:00 UTC on 1 May 2024 is already 01:30 on 2 May in the
// shop, so it gives "2024-05-02".
std::string biz_date_key(const QDateTime &instant)
{
    if (!instant.isValid())
        return std::string();
    const qint64 local_ms = instant.toMSecsSinceEpoch() + qint64(shop_offset_seconds(instant)) * 1000;
    constexpr qint64 DAY_MS = 86400000;
    constexpr qint64 EPOCH_JULIAN_DAY = 2440588; // 1970-01-01
    // Division truncates toward zero, so before 1970 a remainder must step one day back: -1 ms
    // gives 0 - 1 = -1, which is 1969-12-31. An exact -86400000 leaves no remainder and is -1
    // already.
    const qint64 days = local_ms / DAY_MS - (local_ms % DAY_MS < 0 ? 1 : 0);
    const QDate day = QDate::fromJulianDay(EPOCH_JULIAN_DAY + days);
    if (!is_four_digit_year(day))
        return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    char text[16];
    return std::string(text, put_date(text, day));
}

std::optional<std::string> biz_date_of(std::string_view stored_instant)
{
    const auto instant = parse_instant(stored_instant);
    if (!instant)
        return std::nullopt;
    return biz_date_key(*instant);
}

std::optional<QDateTime> shop_time_of(std::string_view stored_instant)
{
    const auto instant = parse_instant(stored_instant);
    if (!instant)
        return std::nullopt;
    // The instant stays the same and only its wall clock changes: 20:00Z reads as 01:30 of the
    // next day.
    return instant->toTimeZone(shop_time_zone());
}

} // namespace brewnest
