// The store's hot paths: saving a sale beside a bare SQLiteCpp transaction writing the same
// rows, and the day figures on a year of a busy counter (150,000 bills over 365 days).

#include "db/local_db.h"

#include "core/clock.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/json_text.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <random>
#include <string>

using namespace brewnest;

namespace {

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now)
        : now_(std::move(now))
    {
    }
    QDateTime now_utc() const override { return now_; }
    std::int64_t monotonic_ms() const override { return 0; }

private:
    QDateTime now_;
};

Cart cart_with(int lines)
{
    Cart cart;
    for (int i = 0; i < lines; ++i) {
        cart.add(
            "item-" + std::to_string(i), "ITEM " + std::to_string(i), Decimal::parse("12.50"), 1 + i % 3);
    }
    return cart;
}

void BM_SaveBill(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalDB db(dir.filePath(QStringLiteral("brewnest.db")).toStdString());
    const Cart cart = cart_with(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.save_bill(cart, "cash", std::nullopt, Decimal::parse("1.05"), "ravi"));
    }
}
BENCHMARK(BM_SaveBill)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

// The floor: the same rows (UUID keys, the same texts) in one IMMEDIATE transaction of
// plain statements, with the payload text made once outside the loop.
void BM_SaveBillFloor(benchmark::State &state)
{
    QTemporaryDir dir;
    LocalDB db(dir.filePath(QStringLiteral("brewnest.db")).toStdString());
    const int lines = static_cast<int>(state.range(0));
    const Cart cart = cart_with(lines);
    SQLite::Database &conn = db.conn();
    const std::string payload
        = to_json_text(LocalDB(dir.filePath(QStringLiteral("other.db")).toStdString())
                           .save_bill(cart, "cash", std::nullopt, Decimal::parse("1.05"), "ravi"));
    long long serial = 0;
    for (auto _ : state) {
        const std::string bill_id = new_uuid();
        const std::string local_id = new_uuid();
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement bill(conn,
            "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, "
            "created_at, synced, created_by) "
            "VALUES (?, ?, ?, '100.00', '0', '1.05', 'cash', '2024-05-01T10:00:00+00:00', 0, 'ravi')");
        bill.bind(1, bill_id);
        bill.bind(2, local_id);
        bill.bind(3, "T-" + std::to_string(++serial));
        bill.exec();
        SQLite::Statement line(conn,
            "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal) "
            "VALUES (?, ?, 'item', 'ITEM', 2, '12.50', '25.00')");
        for (int i = 0; i < lines; ++i) {
            line.bind(1, new_uuid());
            line.bind(2, bill_id);
            line.exec();
            line.reset();
        }
        SQLite::Statement queue(conn,
            "INSERT INTO sync_queue (id, bill_local_id, payload, created_at, attempts) "
            "VALUES (?, ?, ?, '2024-05-01T10:00:00+00:00', 0)");
        queue.bind(1, new_uuid());
        queue.bind(2, local_id);
        queue.bind(3, payload);
        queue.exec();
        tx.commit();
    }
}
BENCHMARK(BM_SaveBillFloor)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

const char *const DAYS_FIRST = "2024-01-01";
constexpr int DAYS = 365;
constexpr int BILLS = 150000;

// A year of bills written once per run: three cashiers, mostly cash, some UPI and
// complimentary, a few voided; a few instants stored with +05:30 or without an offset.
class Year {
public:
    Year()
        : clock_(QDateTime(QDate::fromString(QString::fromLatin1(DAYS_FIRST), Qt::ISODate).addDays(DAYS - 1),
            QTime(10, 0), Qt::UTC))
    {
        db_ = std::make_unique<LocalDB>(dir_.filePath(QStringLiteral("year.db")).toStdString(), &clock_);
        db_->seed_demo_menu_if_empty();
        SQLite::Database &conn = db_->conn();
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement bill(conn,
            "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, "
            "created_at, synced, status, created_by) VALUES (?, ?, ?, ?, '0', '0.00', ?, ?, 1, ?, ?)");
        SQLite::Statement line(conn,
            "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal) "
            "VALUES (?, ?, NULL, ?, ?, ?, ?)");
        const char *const names[] = { "SMALL TEA", "KAALA TEA", "LASSI", "MILK ROOZ", "BISCUIT", "SAMOSA" };
        const char *const prices[] = { "12", "15", "20", "35", "5", "18" };
        const char *const cashiers[] = { "ravi", "asha", "gopal" };
        std::mt19937 random(42);
        const QDateTime start(
            QDate::fromString(QString::fromLatin1(DAYS_FIRST), Qt::ISODate), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < BILLS; ++i) {
            const QDateTime at = start.addSecs(static_cast<qint64>(i) * DAYS * 86400 / BILLS);
            std::string created_at = iso_utc(at);
            if (i % 97 == 0) {
                created_at = at.toOffsetFromUtc(19800).toString(Qt::ISODate).toStdString();
            } else if (i % 89 == 0) {
                created_at = created_at.substr(0, created_at.size() - 6);
            }
            const unsigned pick = random() % 100;
            const char *mode = pick < 60 ? "cash" : pick < 95 ? "upi" : "complimentary";
            const std::string id = new_uuid();
            const int line_count = 1 + static_cast<int>(random() % 4);
            Decimal total;
            for (int l = 0; l < line_count; ++l) {
                const unsigned item = random() % 6;
                const int qty = 1 + static_cast<int>(random() % 3);
                const Decimal subtotal = (Decimal::parse(prices[item]) * Decimal(qty)).quantize(2);
                total += subtotal;
                line.bind(1, new_uuid());
                line.bind(2, id);
                line.bind(3, names[item]);
                line.bind(4, qty);
                line.bind(5, prices[item]);
                line.bind(6, subtotal.to_string());
                line.exec();
                line.reset();
            }
            bill.bind(1, id);
            bill.bind(2, new_uuid());
            bill.bind(3, "T-" + std::to_string(i + 1));
            bill.bind(4, std::string(mode) == "complimentary" ? std::string("0") : total.to_string());
            bill.bind(5, mode);
            bill.bind(6, created_at);
            bill.bind(7, i % 50 == 0 ? "voided" : "active");
            bill.bind(8, cashiers[random() % 3]);
            bill.exec();
            bill.reset();
        }
        tx.commit();
    }

    LocalDB &db() { return *db_; }
    std::string day(int index) const
    {
        return QDate::fromString(QString::fromLatin1(DAYS_FIRST), Qt::ISODate)
            .addDays(index)
            .toString(Qt::ISODate)
            .toStdString();
    }

private:
    QTemporaryDir dir_;
    FixedClock clock_;
    std::unique_ptr<LocalDB> db_;
};

Year &year()
{
    static Year data;
    return data;
}

void BM_DayPaymentTotals(benchmark::State &state)
{
    Year &data = year();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.db().day_payment_totals(data.day(++i % DAYS)));
    }
}
BENCHMARK(BM_DayPaymentTotals)->Unit(benchmark::kMillisecond);

void BM_DayItemReport(benchmark::State &state)
{
    Year &data = year();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.db().day_item_report(data.day(++i % DAYS)));
    }
}
BENCHMARK(BM_DayItemReport)->Unit(benchmark::kMillisecond);

void BM_RecentBillsOfTodaysCashier(benchmark::State &state)
{
    Year &data = year();
    const std::string today = data.db()._biz_date_key();
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.db().list_recent_bills(3, today, "asha"));
    }
}
BENCHMARK(BM_RecentBillsOfTodaysCashier)->Unit(benchmark::kMillisecond);

void BM_NextBillNumber(benchmark::State &state)
{
    Year &data = year();
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.db().next_bill_number());
    }
}
BENCHMARK(BM_NextBillNumber)->Unit(benchmark::kMillisecond);

} // namespace
