// Backups of a large counter file (750,000 bills, a few years of a busy shop): the online
// copy beside a plain copy of the same file with the same sync to disk and integrity check, and
// the latency of save_bill while a backup runs beside the same save on the same file with no backup.

#include "db/local_db.h"
#include "db/online_backup.h"
#include "db_conn.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace brewnest;

namespace {

constexpr int BILLS = 750000;

// Written once per run: one to four lines a bill, UUID keys, every bill uploaded but the last
// thousand, which wait in the queue.
class LargeFile {
public:
    LargeFile()
    {
        db_ = std::make_unique<LocalDB>(path());
        SQLite::Database &conn = brewnest::testing::db_conn(*db_);
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        const std::string numbers
            = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(BILLS) + ") ";
        conn.exec("CREATE TEMP TABLE keys AS " + numbers
            + "SELECT i, lower(hex(randomblob(16))) AS id, lower(hex(randomblob(16))) AS local_id FROM n");
        conn.exec(
            "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, created_at, "
            "synced, created_by) SELECT id, local_id, printf('T-%04d', i), '57.00', '0', '2.71', "
            "CASE i % 3 WHEN 0 THEN 'upi' ELSE 'cash' END, "
            "strftime('%Y-%m-%dT%H:%M:%S+00:00', 1609459200 + i * 120, 'unixepoch'), "
            "CASE WHEN i > "
            + std::to_string(BILLS - 1000) + " THEN 0 ELSE 1 END, 'ravi' FROM keys");
        conn.exec(
            "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal) "
            "SELECT lower(hex(randomblob(16))), keys.id, 'item-' || line, "
            "CASE line WHEN 1 THEN 'SMALL TEA' WHEN 2 THEN 'SAMOSA' WHEN 3 THEN 'LASSI' ELSE 'BISCUIT' END, "
            "1 + line % 3, '12.00', '12.00' FROM keys, "
            "(SELECT 1 AS line UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) "
            "WHERE line <= 1 + keys.i % 4");
        conn.exec("INSERT INTO sync_queue (id, bill_local_id, payload, created_at, attempts) "
                  "SELECT lower(hex(randomblob(16))), local_id, '{\"local_id\": \"' || local_id || "
                  "'\", \"items\": [{\"item_name\": \"SMALL TEA\", \"qty\": 2}], \"total\": \"57.00\"}', "
                  "'2024-05-01T10:00:00+00:00', 0 FROM keys WHERE i > "
            + std::to_string(BILLS - 1000));
        conn.exec("DROP TABLE keys");
        tx.commit();
        conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    std::string path() const { return dir_.filePath(QStringLiteral("brewnest.db")).toStdString(); }
    std::string scratch(const char *name) const
    {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }
    LocalDB &db() { return *db_; }
    std::uintmax_t bytes() const { return std::filesystem::file_size(path()); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<LocalDB> db_;
};

LargeFile &large_file()
{
    static LargeFile file;
    return file;
}

void BM_OnlineBackup(benchmark::State &state)
{
    LargeFile &file = large_file();
    const std::string dest = file.scratch("backup.db");
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy_database_online(file.path(), dest));
        state.PauseTiming();
        std::filesystem::remove(dest);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(file.bytes()) / 1e6;
}
BENCHMARK(BM_OnlineBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same bytes copied to a new file, synced to disk and given the same integrity
// check, with no snapshot and no single-file conversion.
void BM_OnlineBackupFloor(benchmark::State &state)
{
    LargeFile &file = large_file();
    const std::string dest = file.scratch("copy.db");
    for (auto _ : state) {
        std::filesystem::copy_file(file.path(), dest, std::filesystem::copy_options::overwrite_existing);
        const int fd = ::open(dest.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        {
            SQLite::Database copy(dest, SQLite::OPEN_READONLY);
            SQLite::Statement check(copy, "PRAGMA integrity_check");
            while (check.executeStep())
                benchmark::DoNotOptimize(check.getColumn(0).getString());
        }
        state.PauseTiming();
        std::filesystem::remove(dest);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(file.bytes()) / 1e6;
}
BENCHMARK(BM_OnlineBackupFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

Cart sale()
{
    Cart cart;
    cart.add("item-1", "SMALL TEA", Decimal::parse("12.00"), 2);
    cart.add("item-2", "SAMOSA", Decimal::parse("18.00"), 1);
    return cart;
}

// save_bill on the large file, the slowest save of the run as a counter.
void save_bills(benchmark::State &state)
{
    LocalDB &db = large_file().db();
    const Cart cart = sale();
    double slowest_ms = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(db.save_bill(cart, "cash", std::nullopt, Decimal::parse("1.43"), "ravi"));
        slowest_ms = std::max(slowest_ms,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["slowest_ms"] = slowest_ms;
}

// Backups one after another on their own thread and connection for the whole measurement.
void BM_SaveBillDuringBackup(benchmark::State &state)
{
    LargeFile &file = large_file();
    std::atomic<bool> running { true };
    std::atomic<int> backups { 0 };
    std::thread backup([&] {
        OnlineBackupOptions options;
        options.keep_going = [&] { return running.load(); };
        while (running) {
            try {
                copy_database_online(file.path(), file.scratch("during.db"), options);
                ++backups;
            } catch (const std::exception &) {
                // stopped part-way at the end of the measurement
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    save_bills(state);
    running = false;
    backup.join();
    state.counters["backups_done"] = backups.load();
}
BENCHMARK(BM_SaveBillDuringBackup)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

// The floor: the same saves on the same file with no backup running.
void BM_SaveBillDuringBackupFloor(benchmark::State &state)
{
    save_bills(state);
}
BENCHMARK(BM_SaveBillDuringBackupFloor)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

} // namespace
