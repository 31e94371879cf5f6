#pragma once
// Records of day accounting and counter closes, and the close's upload body.

#include "core/decimal.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// Business dates from `first` to `last`, both included (YYYY-MM-DD).
struct BizDateRange {
    std::string first;
    std::string last;
};

// Payment totals of one business date. Sums with nothing added stay the plain 0.
struct DayTotals {
    std::string biz_date;
    Decimal cash;
    Decimal upi;
    Decimal sales_total;
    Decimal complimentary_value;
    long long bill_count = 0;
};

// Item-wise sales of one business date, one row per item name.
struct ItemSalesRow {
    std::string item_name;
    std::string item_code; // empty when no menu item of that name has one
    long long qty = 0;
    Decimal amount;
};

struct ExpenseRow {
    std::string id;
    std::string biz_date;
    std::string particular;
    std::string amount; // decimal text as stored
    std::string created_at;
    std::string cashier;
};

// What the counter close dialog builds. The required amounts are plain members, so a
// close cannot be handed over without them.
struct CounterClose {
    std::string biz_date;
    std::string cashier;
    Decimal petty_cash;
    Decimal sales_cash;
    Decimal sales_upi;
    Decimal sales_total;
    std::optional<Decimal> complimentary_value; // stored as "0" when none
    Decimal expenses_total;
    Decimal counted_cash;
    Decimal expected_cash;
    Decimal shortage;
    Decimal eod_petty_cash;
    Decimal owner_amount;
    std::string notes;
    // A JSON string is stored as it stands; anything else as its JSON text ("{}" when empty).
    nlohmann::ordered_json cash_denoms = nlohmann::ordered_json::object();
    std::vector<ExpenseRow> expenses; // upload only
};

// A stored `counter_closes` row.
struct CounterCloseRow {
    std::string id;
    std::string biz_date;
    std::string cashier;
    std::string petty_cash;
    std::string sales_cash;
    std::string sales_upi;
    std::string sales_total;
    std::string complimentary_value;
    std::string expenses_total;
    std::string counted_cash;
    std::string expected_cash;
    std::string shortage;
    std::string eod_petty_cash;
    std::string owner_amount;
    std::optional<std::string> notes;
    std::string cash_denoms;
    std::string closed_at;
};

struct OwnerDayReport {
    std::string biz_date;
    DayTotals totals;
    std::vector<ItemSalesRow> items;
    std::vector<ExpenseRow> expenses;
    Decimal expenses_total;
    std::optional<CounterCloseRow> counter_close; // the earliest close of the day
    std::vector<CounterCloseRow> counter_closes; // oldest first
};

// A counter-close upload waiting in `close_queue`: one per business date and cashier.
struct QueuedClose {
    std::string id;
    std::string biz_date;
    std::string cashier;
    std::string payload; // JSON text of the upload body
    std::string created_at;
};

// Body of the counter-close upload; the sales figures, expected cash and shortage stay local.
// `closed_at` (ISO UTC, as stored) goes last when given, so the service can tell the bills sold
// after the close even when the close reaches it later.
nlohmann::ordered_json counter_close_body(const CounterClose &close, const std::string &closed_at = {});

} // namespace brewnest
