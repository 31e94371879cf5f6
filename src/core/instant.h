#pragma once
// UTC instants as ISO 8601 text and the shop's business date (Asia/Kolkata).

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <string>
#include <string_view>

namespace brewnest {

// "2024-05-01T10:20:30.123456+00:00"; the fraction is left out when the microseconds are zero.
std::string iso_utc(const QDateTime &instant);

// Reads ISO 8601 text with an offset, a trailing "Z" or none (none counts as UTC).
// Returns none for text that is not an instant.
std::optional<QDateTime> parse_instant(std::string_view text);

// Whether the text carries a UTC offset or "Z".
bool has_utc_offset(std::string_view text);

// Asia/Kolkata, the zone of business dates and of the shop's wall clock.
const QTimeZone &shop_time_zone();

// YYYY-MM-DD of the instant in Asia/Kolkata.
std::string biz_date_key(const QDateTime &instant);

// Business date of stored instant text; none when the text is not an instant.
std::optional<std::string> biz_date_of(std::string_view stored_instant);

// Stored instant text as the shop's clock (Asia/Kolkata) shows it; none when not an instant.
std::optional<QDateTime> shop_time_of(std::string_view stored_instant);

} // namespace brewnest
