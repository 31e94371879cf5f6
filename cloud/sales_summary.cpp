/*
 * Turns a shop's stored bills and counter closes into the JSON figures for its owner. shop_clock
 * has to come first, because the day boundaries used here are midnights in the shop's zone.
 * load_bills reads a date range with its lines, and sales_summary goes through that list once,
 * adding the unvoided bills to totals, items, counters and time buckets. counter_close_figures
 * reads the last day's bills again if that day has a close and sets them against the counted cash.
 * Sums stay Decimal until they are written into the JSON as text.
 */
#include "sales_summary.h"

#include "core/decimal.h"
#include "core/instant.h"
#include "core/utf8_text.h"

#include "sql.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace brewnest::cloud {

namespace {

struct Line {
    std::string item_name;
    long long qty = 0;
    Decimal subtotal;
};

struct Bill {
    std::string local_id, bill_number, payment_mode, status, created_by, created_at;
    std::string void_reason, voided_by, voided_by_role;
    std::optional<std::string> counter_code; // none from a one-counter shop
    Decimal total;
    // The sale instant in seconds; day ranges, the after-close test and the hour and day buckets
    // all work from it.
    long long epoch = 0;
    std::vector<Line> lines;

    bool voided() const { return status == "voided"; }
    // The worth of the goods on the bill, taken from its lines and not from total; complimentary
    // bills are valued this way. A bill without lines gives zero.
    Decimal line_value() const
    {
        Decimal sum;
        for (const Line &line : lines)
            sum += line.subtotal;
        return sum;
    }
};

// Amounts leave as text with two decimals, 12.5 as "12.50", so no binary floating point gets into
// the answer.
std::string money(const Decimal &value)
{
    return value.to_fixed(2);
}

// Text that does not parse counts as zero, so one bad amount does not stop the whole summary.
Decimal stored_decimal(const Field &column)
{
    Decimal value;
    return Decimal::try_parse(column.getString(), value) ? value : Decimal();
}

long long day_start(const ShopClock &clock, const QDate &day)
{
    return QDateTime(day, QTime(0, 0), clock.zone).toSecsSinceEpoch();
}

// Bills sold from the start of `first` to the end of `last` (shop time), oldest first.
std::vector<Bill> load_bills(
    Database &db, const std::string &shop_id, const ShopClock &clock, const QDate &first, const QDate &last)
{
    // The range includes its start and excludes its end: a bill at exactly midnight belongs to the
    // day that begins. The end is the next day's own midnight, not 24 hours added, so a day with a
    // clock change keeps its true length.
    const long long from = day_start(clock, first);
    const long long to = day_start(clock, last.addDays(1));
    Rows q = query(db,
        "SELECT local_id, bill_number, total, payment_mode, status, created_by, created_at, "
        "created_epoch, void_reason, voided_by, voided_by_role, counter_code FROM bills "
        "WHERE shop_id = ? AND created_epoch >= ? AND created_epoch < ? "
        "ORDER BY created_epoch, bill_number",
        shop_id, from, to);
    std::vector<Bill> bills;
    // Holds positions and not pointers, because the vector moves its bills as it grows.
    std::unordered_map<std::string, std::size_t> by_id;
    while (q.executeStep()) {
        Bill bill;
        bill.local_id = q.getColumn(0).getString();
        bill.bill_number = q.getColumn(1).getString();
        bill.total = stored_decimal(q.getColumn(2));
        bill.payment_mode = q.getColumn(3).getString();
        bill.status = q.getColumn(4).getString();
        bill.created_by = q.getColumn(5).getString();
        bill.created_at = q.getColumn(6).getString();
        bill.epoch = q.getColumn(7).getInt64();
        bill.void_reason = q.getColumn(8).getString();
        bill.voided_by = q.getColumn(9).getString();
        bill.voided_by_role = q.getColumn(10).getString();
        // Must run before the push_back: size() is still this bill's future position, and local_id
        // has not yet been moved away.
        by_id.emplace(bill.local_id, bills.size());
        // A NULL code stays none, so it remains distinct from an empty code.
        if (!q.getColumn(11).isNull())
            bill.counter_code = q.getColumn(11).getString();
        bills.push_back(std::move(bill));
    }
    // The lines of all those bills in one statement, not one per bill.
    Rows lines = query(db,
        "SELECT l.local_id, l.item_name, l.qty, l.subtotal FROM bill_lines l "
        "JOIN bills b ON b.shop_id = l.shop_id AND b.local_id = l.local_id "
        "WHERE b.shop_id = ? AND b.created_epoch >= ? AND b.created_epoch < ? "
        "ORDER BY l.local_id, l.position",
        shop_id, from, to);
    while (lines.executeStep()) {
        const auto bill = by_id.find(lines.getColumn(0).getString());
        // A line whose bill was not loaded above is left out.
        if (bill != by_id.end())
            bills[bill->second].lines.push_back({ lines.getColumn(1).getString(),
                lines.getColumn(2).getInt64(), stored_decimal(lines.getColumn(3)) });
    }
    return bills;
}

// The sums over all the closes that counter_close_figures reads for one date.
struct CloseTotals {
    Decimal sales_cash, sales_upi, complimentary_value, expenses_total, petty_cash, counted_cash,
        eod_petty_cash;
    json expenses = json::array();
    json cashiers = json::array();
    std::string closed_at;
};

// Sales by payment mode of a set of bills.
struct ModeTotals {
    long long bill_count = 0;
    Decimal cash, upi, complimentary_value;

    // Any other payment mode raises bill_count alone. A complimentary bill adds the value of its
    // lines and leaves cash and upi untouched.
    void add(const Bill &bill)
    {
        ++bill_count;
        if (bill.payment_mode == "cash")
            cash += bill.total;
        else if (bill.payment_mode == "upi")
            upi += bill.total;
        else if (bill.payment_mode == "complimentary")
            complimentary_value += bill.line_value();
    }
};

// Fractions of a second are dropped, which matches the whole seconds of Bill::epoch. An unreadable
// time gives 0, so bills sold after 1970 then count as sold after the close.
long long epoch_of(const std::string &iso)
{
    const QDateTime when = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs);
    return when.isValid() ? when.toSecsSinceEpoch() : 0;
}

} // namespace

// Falls back to Asia/Kolkata when the shop has no row or Qt does not know its zone. The zone
// decides which date is today: 19:00 UTC is already 00:30 of the next day in Kolkata.
ShopClock shop_clock(Database &db, const std::string &shop_id, const QDateTime &now_utc)
{
    Rows q = query(db, "SELECT timezone FROM shops WHERE id = ?", shop_id);
    QTimeZone zone("Asia/Kolkata");
    if (q.executeStep()) {
        QTimeZone own(QByteArray::fromStdString(q.getColumn(0).getString()));
        if (own.isValid())
            zone = own;
    }
    return { zone, now_utc };
}

json counter_close_figures(Database &db, const std::string &shop_id, const ShopClock &clock,
    const QDate &biz_date, const std::optional<std::string> &cashier)
{
    const std::string date_key = biz_date.toString(Qt::ISODate).toStdString();
    // The cashier is bound twice. None binds NULL, which makes the first test true and lets every
    // close of the date through; a name leaves only the second test to decide.
    Rows q = query(db,
        "SELECT cashier, counted_cash, petty_cash, eod_petty_cash, expenses, closed_at "
        "FROM counter_closes WHERE shop_id = ? AND biz_date = ? AND (CAST(? AS TEXT) IS NULL OR cashier = ?) "
        "ORDER BY closed_at, cashier",
        shop_id, date_key, cashier, cashier);
    std::optional<std::vector<Bill>> bills;
    CloseTotals sum;
    // Shared by all the closes read, unlike closed in the loop, which starts from zero for each of
    // them.
    ModeTotals after;
    bool any = false;
    while (q.executeStep()) {
        any = true;
        // Loaded at the first close and reused for the others, so a date without a close costs no
        // bill query.
        if (!bills)
            bills = load_bills(db, shop_id, clock, biz_date, biz_date);
        const std::string who = q.getColumn(0).getString();
        sum.cashiers.push_back(who);
        // Bills sold after the close were not in the drawer that was counted: they are told
        // apart, never taken for missing cash.
        const long long closed_epoch = epoch_of(q.getColumn(5).getString());
        // A bill sold in the same second as the close still counts as in the drawer; only a later
        // second moves it to after.
        ModeTotals closed;
        for (const Bill &bill : *bills) {
            // An empty cashier name closes the whole counter.
            if (bill.voided() || (!who.empty() && trim(bill.created_by) != who))
                continue;
            (bill.epoch > closed_epoch ? after : closed).add(bill);
        }
        sum.sales_cash += closed.cash;
        sum.sales_upi += closed.upi;
        sum.complimentary_value += closed.complimentary_value;
        sum.counted_cash += stored_decimal(q.getColumn(1));
        sum.petty_cash += stored_decimal(q.getColumn(2));
        sum.eod_petty_cash += stored_decimal(q.getColumn(3));
        // The column holds a JSON array as text, and json::parse throws if it is malformed. An
        // expense without an amount adds nothing but is still listed.
        for (const json &expense : json::parse(q.getColumn(4).getString())) {
            Decimal amount;
            Decimal::try_parse(expense.value("amount", "0"), amount);
            sum.expenses_total += amount;
            sum.expenses.push_back(expense);
        }
        // Rows come ordered by closed_at, so the value left after the loop is that of the latest
        // close.
        sum.closed_at = q.getColumn(5).getString();
    }
    if (!any)
        return nullptr;
    // With 500 petty cash, 2000 cash sales and 300 expenses, 2200 is expected. Counting 2150 makes
    // shortage -50, so a negative figure means too little cash. If 500 stays as eod_petty_cash,
    // the suggested owner amount is 1650. Sales after the close play no part in this.
    const Decimal expected = sum.petty_cash + sum.sales_cash - sum.expenses_total;
    return { { "biz_date", date_key }, { "cashiers", sum.cashiers }, { "closed_at", sum.closed_at },
        { "sales_cash", money(sum.sales_cash) }, { "sales_upi", money(sum.sales_upi) },
        { "sales_total", money(sum.sales_cash + sum.sales_upi) },
        { "complimentary_value", money(sum.complimentary_value) },
        { "expenses_total", money(sum.expenses_total) }, { "expenses", sum.expenses },
        { "petty_cash", money(sum.petty_cash) }, { "counted_cash", money(sum.counted_cash) },
        { "expected_cash", money(expected) }, { "shortage", money(sum.counted_cash - expected) },
        { "eod_petty_cash", money(sum.eod_petty_cash) },
        { "suggested_owner_amount", money(sum.counted_cash - sum.eod_petty_cash) },
        { "after_close",
            { { "bill_count", after.bill_count }, { "sales_cash", money(after.cash) },
                { "sales_upi", money(after.upi) },
                { "complimentary_value", money(after.complimentary_value) },
                { "sales_total", money(after.cash + after.upi) } } } };
}

json sales_summary(
    Database &db, const std::string &shop_id, const std::string &period, const ShopClock &clock)
{
    const QDate today = clock.today();
    QDate first = today, last = today;
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: on a Wednesday 1 - 3 goes back two days,
    // on a Monday 1 - 1 stays put. Any other word keeps today for both ends.
    if (period == "yesterday")
        first = last = today.addDays(-1);
    else if (period == "week")
        first = today.addDays(1 - today.dayOfWeek());
    const bool by_day = period == "week";

    Decimal total, void_total, cash, upi, complimentary;
    long long bill_count = 0, void_count = 0;
    std::optional<long long> first_sale;
    std::map<std::string, std::pair<long long, Decimal>> items;
    std::map<std::optional<std::string>, std::pair<long long, Decimal>> counters;
    std::vector<Decimal> hours(24);
    // One place for each date from first to last: three for a week asked for on a Wednesday, one
    // for a single day.
    std::vector<Decimal> days(static_cast<std::size_t>(first.daysTo(last) + 1));
    json voids = json::array();

    for (const Bill &bill : load_bills(db, shop_id, clock, first, last)) {
        if (bill.voided()) {
            ++void_count;
            void_total += bill.total;
            voids.push_back({ { "bill_number", bill.bill_number }, { "local_id", bill.local_id },
                { "reason", bill.void_reason }, { "voided_by", bill.voided_by },
                { "voided_by_role", bill.voided_by_role }, { "total", money(bill.total) },
                { "counter_code", bill.counter_code ? json(*bill.counter_code) : json(nullptr) } });
            // Skipping the rest keeps a voided bill out of the sales totals, items, counters,
            // buckets and session start; it shows only in the void figures.
            continue;
        }
        ++bill_count;
        total += bill.total;
        auto &counter = counters[bill.counter_code];
        ++counter.first;
        counter.second += bill.total;
        if (bill.payment_mode == "cash")
            cash += bill.total;
        else if (bill.payment_mode == "upi")
            upi += bill.total;
        else if (bill.payment_mode == "complimentary")
            complimentary += bill.line_value();
        for (const Line &line : bill.lines) {
            auto &entry = items[line.item_name];
            entry.first += line.qty;
            entry.second += line.subtotal;
        }
        // Bills arrive oldest first, so the first unvoided one is the earliest sale.
        if (!first_sale)
            first_sale = bill.epoch;
        // The hour and date must be read in the zone load_bills used for its range. That keeps the
        // day index inside days, since no loaded bill lies before first or after last.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(bill.epoch, clock.zone);
        hours[static_cast<std::size_t>(local.time().hour())] += bill.total;
        days[static_cast<std::size_t>(first.daysTo(local.date()))] += bill.total;
    }

    json item_rows = json::array();
    std::vector<std::pair<std::string, std::pair<long long, Decimal>>> sorted(items.begin(), items.end());
    // Best sellers by quantity come first. The map hands the items over in name order and the
    // stable sort keeps that order for ties: Tea 7, Latte 5 and Chai 5 come out as Tea, Chai,
    // Latte.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    for (const auto &[name, figures] : sorted)
        item_rows.push_back(
            { { "item_name", name }, { "qty", figures.first }, { "amount", money(figures.second) } });

    // Bills without a code come first, under a null code.
    json counter_rows = json::array();
    for (const auto &[code, figures] : counters)
        counter_rows.push_back({ { "counter_code", code ? json(*code) : json(nullptr) },
            { "bill_count", figures.first }, { "total", money(figures.second) } });

    json hourly = json::array();
    json daily = json::array();
    // Only the list that fits the period is filled; the other goes out as an empty array, and
    // bucket_kind tells which one to read. Buckets without sales are still sent, with a zero
    // total.
    if (by_day) {
        for (std::size_t i = 0; i < days.size(); ++i) {
            const QDate day = first.addDays(static_cast<qint64>(i));
            daily.push_back({ { "day", day.toString(Qt::ISODate).toStdString() },
                { "day_label", day.toString(QStringLiteral("ddd d MMM")).toStdString() },
                { "total", money(days[i]) } });
        }
    } else {
        for (int h = 0; h < 24; ++h)
            hourly.push_back({ { "hour", h },
                { "hour_label", QTime(h, 0).toString(QStringLiteral("HH:00")).toStdString() },
                { "total", money(hours[static_cast<std::size_t>(h)]) } });
    }

    Rows shop = query(db, "SELECT name FROM shops WHERE id = ?", shop_id);
    shop.executeStep();
    // today_total covers the whole period asked for, also for a week or yesterday. counter_close
    // covers only the last date, which for a week is today.
    return { { "shop_id", shop_id }, { "shop_name", shop.getColumn(0).getString() }, { "period", period },
        { "timezone", clock.zone.id().toStdString() },
        { "from_date", first.toString(Qt::ISODate).toStdString() },
        { "to_date", last.toString(Qt::ISODate).toStdString() }, { "bill_count", bill_count },
        { "void_count", void_count }, { "today_total", money(total) }, { "void_total", money(void_total) },
        { "cash_total", money(cash) }, { "upi_total", money(upi) },
        { "complimentary_total", money(complimentary) },
        { "session_start",
            first_sale ? json(iso_utc(QDateTime::fromSecsSinceEpoch(*first_sale, QTimeZone::utc())))
                       : json(nullptr) },
        { "counter_close", counter_close_figures(db, shop_id, clock, last) },
        { "bucket_kind", by_day ? "day" : "hour" }, { "daily", daily }, { "hourly", hourly },
        { "items", item_rows }, { "voids", voids }, { "counters", counter_rows } };
}

} // namespace brewnest::cloud
