// The store's hot paths at 150,000 and 750,000 bills (a counter's years), a busy day of 1,500
// bills being the one measured: each figure beside a bare SQL floor doing the same work on the
// same file and connection.
//
// The ledgers are written once into build/bench-data and reused by later runs; a run puts back
// whatever its sales added.

#include "db/bill_dates.h"
#include "db/local_db.h"
#include "db_conn.h"

#include "core/clock.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/json_text.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <map>
#include <memory>
#include <random>
#include <string>

using namespace brewnest;

namespace {

constexpr int BILLS_A_DAY = 1500;
// Bumped whenever the generated ledger changes, so an older cached file is not reused.
constexpr int LEDGER_LAYOUT = 1;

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

const QDate FIRST_DAY(2021, 1, 1);

std::string iso_day(const QDate &day)
{
    return day.toString(Qt::ISODate).toStdString();
}

// `bills` bills, BILLS_A_DAY on each business date from FIRST_DAY on: three cashiers, mostly
// cash, some UPI and complimentary, one in fifty voided, one to four lines; a few instants
// stored with +05:30 or without an offset. All of them already uploaded.
void write_ledger(const std::string &path, int bills)
{
    {
        LocalDB schema(path);
        schema.seed_demo_menu_if_empty();
    }
    SQLite::Database conn(path, SQLite::OPEN_READWRITE);
    conn.exec("PRAGMA journal_mode = OFF");
    conn.exec("PRAGMA synchronous = OFF");
    conn.exec("PRAGMA cache_size = -1000000");
    // Built again by the store's opening, once, after the rows are in.
    conn.exec(
        "DROP INDEX ix_bills_created_at; DROP INDEX ix_bills_biz_date; DROP INDEX ix_bill_items_bill_id");
    SQLite::Transaction tx(conn);
    SQLite::Statement bill(conn,
        "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, created_at, "
        "synced, status, created_by, biz_date) VALUES (?, ?, ?, ?, '0', '0.00', ?, ?, 1, ?, ?, ?)");
    SQLite::Statement line(conn,
        "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal) "
        "VALUES (?, ?, NULL, ?, ?, ?, ?)");
    const char *const names[] = { "SMALL TEA", "KAALA TEA", "LASSI", "MILK ROOZ", "BISCUIT", "SAMOSA" };
    const char *const prices[] = { "12", "15", "20", "35", "5", "18" };
    const char *const subtotals[6][3]
        = { { "12.00", "24.00", "36.00" }, { "15.00", "30.00", "45.00" }, { "20.00", "40.00", "60.00" },
              { "35.00", "70.00", "105.00" }, { "5.00", "10.00", "15.00" }, { "18.00", "36.00", "54.00" } };
    const char *const cashiers[] = { "ravi", "asha", "gopal" };
    std::mt19937 random(42);
    // Midnight in Kolkata of the first day, in UTC.
    const QDateTime start = QDateTime(FIRST_DAY, QTime(0, 0), Qt::UTC).addSecs(-19800);
    for (int i = 0; i < bills; ++i) {
        const QDateTime at = start.addSecs(
            static_cast<qint64>(i / BILLS_A_DAY) * 86400 + (i % BILLS_A_DAY) * 86400 / BILLS_A_DAY);
        std::string created_at = iso_utc(at);
        if (i % 97 == 0)
            created_at = at.toOffsetFromUtc(19800).toString(Qt::ISODate).toStdString();
        else if (i % 89 == 0)
            created_at = created_at.substr(0, created_at.size() - 6);
        const unsigned pick = random() % 100;
        const std::string mode = pick < 60 ? "cash" : pick < 95 ? "upi" : "complimentary";
        const std::string id = new_uuid();
        const int line_count = 1 + static_cast<int>(random() % 4);
        Decimal total;
        for (int l = 0; l < line_count; ++l) {
            const unsigned item = random() % 6;
            const unsigned qty = random() % 3;
            total += Decimal::parse(subtotals[item][qty]);
            line.bind(1, new_uuid());
            line.bind(2, id);
            line.bind(3, names[item]);
            line.bind(4, static_cast<int>(qty) + 1);
            line.bind(5, prices[item]);
            line.bind(6, subtotals[item][qty]);
            line.exec();
            line.reset();
        }
        bill.bind(1, id);
        bill.bind(2, new_uuid());
        bill.bind(3, "T-" + std::to_string(i + 1));
        bill.bind(4, mode == "complimentary" ? std::string("0") : total.to_string());
        bill.bind(5, mode);
        bill.bind(6, created_at);
        bill.bind(7, i % 50 == 0 ? "voided" : "active");
        bill.bind(8, cashiers[random() % 3]);
        bill.bind(9, stored_biz_date(created_at));
        bill.exec();
        bill.reset();
    }
    tx.commit();
}

class Ledger {
public:
    explicit Ledger(int bills)
        : bills_(bills)
        , days_((bills + BILLS_A_DAY - 1) / BILLS_A_DAY)
        , clock_(QDateTime(FIRST_DAY.addDays(days_ - 1), QTime(6, 0), Qt::UTC))
    {
        const QString folder = QStringLiteral(BENCH_DATA_DIR);
        QDir().mkpath(folder);
        const QString path
            = QDir(folder).filePath(QStringLiteral("ledger-%1-%2.db").arg(LEDGER_LAYOUT).arg(bills));
        if (!QFile::exists(path)) {
            const QString partial = path + QStringLiteral(".partial");
            QFile::remove(partial);
            write_ledger(partial.toStdString(), bills);
            LocalDB indexed(partial.toStdString());
            QFile::rename(partial, path);
        }
        db_ = std::make_unique<LocalDB>(path.toStdString(), &clock_);
        lines_ = brewnest::testing::db_conn(*db_).execAndGet("SELECT MAX(rowid) FROM bill_items").getInt64();
        put_back();
    }

    LocalDB &db() { return *db_; }
    // The last day, full like every other.
    std::string busy_day() const { return iso_day(FIRST_DAY.addDays(days_ - 1)); }

    // Takes out the sales a benchmark added, so the ledger stays at its size.
    void put_back()
    {
        SQLite::Database &conn = brewnest::testing::db_conn(*db_);
        SQLite::Statement bills(conn, "DELETE FROM bills WHERE rowid > ?");
        bills.bind(1, bills_);
        SQLite::Statement lines(conn, "DELETE FROM bill_items WHERE rowid > ?");
        lines.bind(1, static_cast<std::int64_t>(lines_));
        SQLite::Transaction tx(conn);
        bills.exec();
        lines.exec();
        conn.exec("DELETE FROM sync_queue");
        tx.commit();
    }

private:
    int bills_;
    int days_;
    long long lines_ = 0;
    FixedClock clock_;
    std::unique_ptr<LocalDB> db_;
};

Ledger &ledger(std::int64_t bills)
{
    static std::map<std::int64_t, std::unique_ptr<Ledger>> ledgers;
    auto &slot = ledgers[bills];
    if (!slot)
        slot = std::make_unique<Ledger>(static_cast<int>(bills));
    return *slot;
}

void at_both_sizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(150000)->Arg(750000)->Unit(benchmark::kMillisecond);
}

Cart three_lines()
{
    Cart cart;
    cart.add("item-0", "SMALL TEA", Decimal(12), 2);
    cart.add("item-1", "SAMOSA", Decimal(18), 1);
    cart.add("item-2", "LASSI", Decimal(20), 1);
    return cart;
}

void BM_SaveBill(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    const Cart cart = three_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            data.db().save_bill(cart, "cash", std::nullopt, Decimal::parse("2.10"), "ravi"));
    data.put_back();
}
BENCHMARK(BM_SaveBill)->Apply(at_both_sizes);

// The same rows (UUID keys, the same texts and instant, the bill number from the largest rowid)
// in one IMMEDIATE transaction of plain statements on the store's own connection. Each bill
// queues its own payload text: that of a sale like these with the bill's id and number put in.
void BM_SaveBillFloor(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    SQLite::Database &conn = brewnest::testing::db_conn(data.db());
    const auto sample
        = data.db().save_bill(three_lines(), "cash", std::nullopt, Decimal::parse("2.10"), "ravi");
    const std::string text = to_json_text(sample);
    const std::string sample_id = sample["local_id"];
    const std::string sample_number = sample["bill_number"];
    const std::size_t id_at = text.find(sample_id);
    const std::size_t number_at = text.find(sample_number);
    const std::string head = text.substr(0, id_at);
    const std::string middle = text.substr(id_at + sample_id.size(), number_at - id_at - sample_id.size());
    const std::string tail = text.substr(number_at + sample_number.size());
    const std::string created = sample["created_at"];
    const std::string day = stored_biz_date(created);
    const char *const names[] = { "SMALL TEA", "SAMOSA", "LASSI" };
    // Each statement parsed once, as the store keeps its own.
    SQLite::Statement largest(conn, "SELECT MAX(rowid) FROM bills");
    SQLite::Statement bill(conn,
        "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, "
        "created_at, synced, created_by, biz_date, counter_code, receipt_template) VALUES (?, ?, ?, "
        "'62.00', '0', '2.10', 'cash', ?, 0, 'ravi', ?, NULL, 'simple')");
    SQLite::Statement line(conn,
        "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal, gst_rate) "
        "VALUES (?, ?, 'item', ?, 1, '12', '12.00', '5')");
    SQLite::Statement queue(conn,
        "INSERT INTO sync_queue (id, bill_local_id, payload, created_at, attempts) "
        "VALUES (?, ?, ?, ?, 0)");
    // Bound once: a reset keeps the bindings.
    bill.bind(4, created);
    bill.bind(5, day);
    queue.bind(4, created);
    for (auto _ : state) {
        const std::string bill_id = new_uuid();
        const std::string local_id = new_uuid();
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        largest.executeStep();
        const std::string number = "T-" + std::to_string(largest.getColumn(0).getInt64() + 1);
        largest.reset();
        bill.bind(1, bill_id);
        bill.bind(2, local_id);
        bill.bind(3, number);
        bill.exec();
        bill.reset();
        for (const char *name : names) {
            line.bind(1, new_uuid());
            line.bind(2, bill_id);
            line.bind(3, name);
            line.exec();
            line.reset();
        }
        queue.bind(1, new_uuid());
        queue.bind(2, local_id);
        queue.bind(3, head + local_id + middle + number + tail);
        queue.exec();
        queue.reset();
        tx.commit();
    }
    data.put_back();
}
BENCHMARK(BM_SaveBillFloor)->Apply(at_both_sizes);

void BM_NextBillNumber(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(data.db().next_bill_number());
}
BENCHMARK(BM_NextBillNumber)->Apply(at_both_sizes);

void BM_NextBillNumberFloor(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            brewnest::testing::db_conn(data.db()).execAndGet("SELECT MAX(rowid) FROM bills").getInt64());
}
BENCHMARK(BM_NextBillNumberFloor)->Apply(at_both_sizes);

void BM_DayPaymentTotals(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    const std::string day = data.busy_day();
    for (auto _ : state)
        benchmark::DoNotOptimize(data.db().day_payment_totals(day));
    state.counters["bills"] = static_cast<double>(data.db().day_payment_totals(day).bill_count);
}
BENCHMARK(BM_DayPaymentTotals)->Apply(at_both_sizes);

// One indexed read of the day's bills and one of the lines of its complimentary bills, every
// column the totals need taken from each row, nothing added up.
void BM_DayPaymentTotalsFloor(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    SQLite::Database &conn = brewnest::testing::db_conn(data.db());
    const std::string day = data.busy_day();
    for (auto _ : state) {
        SQLite::Statement bills(conn,
            "SELECT created_by, payment_mode, total FROM bills WHERE biz_date = ? AND status <> 'voided'");
        bills.bind(1, day);
        std::size_t bytes = 0;
        while (bills.executeStep())
            bytes += bills.getColumn(0).getBytes() + bills.getColumn(1).getBytes()
                + bills.getColumn(2).getBytes();
        SQLite::Statement lines(conn,
            "SELECT b.created_by, i.subtotal FROM bills b JOIN bill_items i ON i.bill_id = b.id "
            "WHERE b.biz_date = ? AND b.status <> 'voided' AND b.payment_mode = 'complimentary'");
        lines.bind(1, day);
        while (lines.executeStep())
            bytes += lines.getColumn(0).getBytes() + lines.getColumn(1).getBytes();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DayPaymentTotalsFloor)->Apply(at_both_sizes);

void BM_DayItemReport(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    const std::string day = data.busy_day();
    for (auto _ : state)
        benchmark::DoNotOptimize(data.db().day_item_report(day));
}
BENCHMARK(BM_DayItemReport)->Apply(at_both_sizes);

// One JOIN of the day's bills and their lines, grouped by name in SQL (sums as floats).
void BM_DayItemReportFloor(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    SQLite::Database &conn = brewnest::testing::db_conn(data.db());
    const std::string day = data.busy_day();
    for (auto _ : state) {
        SQLite::Statement rows(conn,
            "SELECT i.item_name, SUM(i.qty), SUM(i.subtotal) FROM bills b JOIN bill_items i ON i.bill_id = "
            "b.id "
            "WHERE b.biz_date = ? AND b.status <> 'voided' GROUP BY i.item_name");
        rows.bind(1, day);
        std::size_t bytes = 0;
        while (rows.executeStep())
            bytes += rows.getColumn(0).getBytes() + static_cast<std::size_t>(rows.getColumn(1).getInt64());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DayItemReportFloor)->Apply(at_both_sizes);

void BM_RecentBillsOfTodaysCashier(benchmark::State &state)
{
    Ledger &data = ledger(state.range(0));
    const std::string today = data.db().biz_date_key();
    for (auto _ : state)
        benchmark::DoNotOptimize(data.db().list_recent_bills(3, today, "asha"));
}
BENCHMARK(BM_RecentBillsOfTodaysCashier)->Apply(at_both_sizes);

} // namespace
