#pragma once
// The owner's sales figures, computed from the stored bills in the shop's time zone.

#include "request_body.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "database.h"

#include <string>

namespace brewnest::cloud {

struct ShopClock {
    QTimeZone zone;
    QDateTime now_utc;
    QDate today() const { return now_utc.toTimeZone(zone).date(); }
};

ShopClock shop_clock(Database &db, const std::string &shop_id, const QDateTime &now_utc);

// The summary for "today", "yesterday" or "week" (Monday to today).
json sales_summary(
    Database &db, const std::string &shop_id, const std::string &period, const ShopClock &clock);

// The counter-close figures of one business date: every close of that date added together,
// each close's sales taken from that cashier's bills as they stand now. Null without a close.
// With `cashier` given, only that cashier's close.
json counter_close_figures(Database &db, const std::string &shop_id, const ShopClock &clock,
    const QDate &biz_date, const std::optional<std::string> &cashier = std::nullopt);

} // namespace brewnest::cloud
