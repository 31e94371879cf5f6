#include "core/instant.h"

#include <QTimeZone>

#include <cstdio>

namespace brewnest {

namespace {

struct ParsedInstant {
    QDateTime instant;
    bool has_offset = false;
};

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
        for (int i = digits; i < 6; ++i)
            micros *= 10;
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
            in.take(':');
            if (!in.number(2, offset_minutes) || offset_hours > 23 || offset_minutes > 59)
                return std::nullopt;
            offset_seconds = sign * (offset_hours * 3600 + offset_minutes * 60);
            has_offset = true;
        }
    }
    if (!in.at_end())
        return std::nullopt;
    const QTime time(hour, minute, second, micros / 1000);
    if (!time.isValid())
        return std::nullopt;

    ParsedInstant parsed;
    // Shifted by hand: QTimeZone knows offsets only up to 14 hours and reads larger ones as UTC.
    parsed.instant = QDateTime(date, time, QTimeZone::utc()).addSecs(-offset_seconds);
    parsed.has_offset = has_offset;
    return parsed;
}

} // namespace

const QTimeZone &shop_time_zone()
{
    // Asia/Kolkata keeps +05:30 all year; the fixed offset stands in where no zone data exists.
    static const QTimeZone zone = [] {
        QTimeZone kolkata("Asia/Kolkata");
        return kolkata.isValid() ? kolkata : QTimeZone(19800);
    }();
    return zone;
}

std::string iso_utc(const QDateTime &instant)
{
    const QDateTime utc = instant.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    char buffer[48];
    const int micros = time.msec() * 1000;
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

bool has_utc_offset(std::string_view text)
{
    const auto parsed = read_instant(text);
    return parsed && parsed->has_offset;
}

std::string biz_date_key(const QDateTime &instant)
{
    return instant.toTimeZone(shop_time_zone()).date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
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
    return instant->toTimeZone(shop_time_zone());
}

} // namespace brewnest
