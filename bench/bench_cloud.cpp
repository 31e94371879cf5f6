// tillowave-cloud under load on loopback, each figure beside its floor:
// - keep-alive request latency, beside a bare cpp-httplib server answering the same bytes on
//   the same kind of connection;
// - bill uploads per second from 1, 8 and 32 keep-alive clients (one bill and its line per
//   request, each answered once durable), beside the same rows written straight into the
//   service's store, 32 bills per durable commit.
// - on PostgreSQL: bill uploads from 32 clients to one instance and to two instances sharing one
//   database, and the owner's week summary over 1,000,000 stored bills (a year of them), beside
//   the same rows read straight from the database.
// TW_BENCH_CLOUD_BINARY names another tillowave-cloud build to measure instead (an older one,
// for a before-and-after figure).

#include "cloud_process.h"
#include "cloud_store.h"
#include "core/instant.h"
#include "postgres_server.h"
#include "sql.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace brewnest;
using Json = nlohmann::ordered_json;

constexpr const char *PASSWORD = "bench-chai-42";

std::string login(int port, const std::string &user)
{
    httplib::Client client("127.0.0.1", port);
    const Json body = { { "shop_id", "DEMO01" }, { "username", user }, { "password", PASSWORD } };
    const auto answer = client.Post("/api/v1/auth/cashier/login", body.dump(), "application/json");
    if (!answer || answer->status != 200)
        throw std::runtime_error("bench login failed");
    return Json::parse(answer->body)["access_token"];
}

struct Service {
    testing::TempDir dir;
    testing::CloudProcess process { dir.file("cloud"), PASSWORD, std::getenv("TW_BENCH_CLOUD_BINARY") };
    std::string token;

    Service()
    {
        process.start();
        token = login(process.port(), "9876500002");
    }
};

Service &service()
{
    static Service shared;
    return shared;
}

// Two instances on one PostgreSQL database of a server the benchmark starts.
struct PostgresServices {
    testing::TempDir dir;
    std::string url;
    testing::CloudProcess first { dir.file("first"), PASSWORD };
    testing::CloudProcess second { dir.file("second"), PASSWORD };
    std::string token;

    PostgresServices()
    {
        testing::PostgresServer *server = testing::PostgresServer::shared();
        if (!server)
            throw std::runtime_error(testing::PostgresServer::missing());
        url = server->new_database();
        first.use_database(url);
        second.use_database(url);
        first.start();
        second.start();
        token = login(first.port(), "9876500002");
    }
};

PostgresServices &postgres()
{
    static PostgresServices shared;
    return shared;
}

std::atomic<long> next_bill { 0 };

Json bill_body()
{
    const std::string id = "b" + std::to_string(next_bill++);
    return { { "local_id", id }, { "bill_number", "T-" + id }, { "total", "40.00" }, { "discount", "0" },
        { "tax", "1.90" }, { "payment_mode", "cash" },
        { "created_at", iso_utc(QDateTime::currentDateTimeUtc()) },
        { "items",
            { { { "item_id", nullptr }, { "item_name", "MASALA CHAI" }, { "qty", 2 }, { "unit_price", "20" },
                { "subtotal", "40.00" } } } },
        { "list_total", "40.00" }, { "created_by", "9876500002" } };
}

// Times each iteration itself, so that the middle and the tail can be reported.
class Latencies {
public:
    void add(std::chrono::steady_clock::duration d)
    {
        micros_.push_back(std::chrono::duration<double, std::micro>(d).count());
    }
    double percentile(double p)
    {
        if (micros_.empty())
            return 0;
        std::sort(micros_.begin(), micros_.end());
        return micros_[std::min(micros_.size() - 1, static_cast<std::size_t>(p * micros_.size()))];
    }

private:
    std::vector<double> micros_;
};

void report(benchmark::State &state, Latencies &latencies)
{
    state.counters["p50_ms"]
        = benchmark::Counter(latencies.percentile(0.50) / 1000, benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"]
        = benchmark::Counter(latencies.percentile(0.99) / 1000, benchmark::Counter::kAvgThreads);
}

void keep_alive_gets(benchmark::State &state, int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    Latencies latencies;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto answer = client.Get("/health");
        latencies.add(std::chrono::steady_clock::now() - started);
        if (!answer || answer->status != 200)
            state.SkipWithError("health failed");
    }
    report(state, latencies);
}

void BM_KeepAliveHealth(benchmark::State &state)
{
    keep_alive_gets(state, service().process.port());
}

void BM_KeepAliveHealthFloor(benchmark::State &state)
{
    httplib::Server bare;
    bare.set_tcp_nodelay(true);
    bare.Get("/health", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"status":"ok"})", "application/json");
    });
    const int port = bare.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { bare.listen_after_bind(); });
    keep_alive_gets(state, port);
    bare.stop();
    serving.join();
}

// Each benchmark thread posts to one of `ports`, in turn by thread index.
void post_bills(benchmark::State &state, const std::vector<int> &ports, const std::string &token)
{
    httplib::Client client("127.0.0.1", ports[static_cast<std::size_t>(state.thread_index()) % ports.size()]);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers auth = { { "Authorization", "Bearer " + token } };
    Latencies latencies;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string body = bill_body().dump();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const auto answer = client.Post("/api/v1/shops/DEMO01/bills/sync", auth, body, "application/json");
        latencies.add(std::chrono::steady_clock::now() - started);
        if (!answer || answer->status != 201)
            state.SkipWithError("bill upload failed");
    }
    state.SetItemsProcessed(state.iterations());
    report(state, latencies);
}

void BM_BillSync(benchmark::State &state)
{
    post_bills(state, { service().process.port() }, service().token);
}

void BM_BillSyncPostgresOneInstance(benchmark::State &state)
{
    post_bills(state, { postgres().first.port() }, postgres().token);
}

void BM_BillSyncPostgresTwoInstances(benchmark::State &state)
{
    post_bills(state, { postgres().first.port(), postgres().second.port() }, postgres().token);
}

// A year of bills, one every 31 seconds up to now, each with one line, written by SQL.
void store_a_million_bills(const std::string &url)
{
    auto db = cloud::postgresql_storage(url)->open_writer();
    cloud::Rows count = cloud::query(*db, "SELECT COUNT(*) FROM bills WHERE local_id LIKE 'y%'");
    if (count.executeStep() && count.getColumn(0).getInt64() >= 1000000)
        return;
    db->exec(R"sql(
        INSERT INTO bills (shop_id, local_id, bill_number, total, discount, tax, payment_mode, created_at,
                           created_epoch, list_total, created_by, received_at)
        SELECT 'DEMO01', 'y' || g, 'T-' || g, '40.00', '0', '1.90',
               CASE WHEN g % 3 = 0 THEN 'upi' ELSE 'cash' END,
               to_char(to_timestamp(e) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"+00:00"'), e, '40.00',
               '9876500002', 'bench'
        FROM (SELECT g, extract(epoch FROM now())::bigint - g * 31 AS e FROM generate_series(1, 1000000) g) s;
        INSERT INTO bill_lines (shop_id, local_id, position, item_id, item_name, qty, unit_price, subtotal)
        SELECT 'DEMO01', 'y' || g, 0, NULL, 'MASALA CHAI', 2, '20', '40.00' FROM generate_series(1, 1000000) g;
        ANALYZE bills;
        ANALYZE bill_lines;
    )sql");
}

void BM_SummaryWeekOfAMillionBills(benchmark::State &state)
{
    PostgresServices &s = postgres();
    store_a_million_bills(s.url);
    httplib::Client client("127.0.0.1", s.first.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers auth = { { "Authorization", "Bearer " + login(s.first.port(), "9876543210") } };
    for (auto _ : state) {
        const auto answer = client.Get("/api/v1/owner/shops/DEMO01/summary?period=week", auth);
        if (!answer || answer->status != 200)
            state.SkipWithError("summary failed");
    }
}

// The week's bills and their lines read straight from the database, as the summary reads them.
void BM_SummaryWeekOfAMillionBillsFloor(benchmark::State &state)
{
    PostgresServices &s = postgres();
    store_a_million_bills(s.url);
    auto db = cloud::postgresql_storage(s.url)->open_reader();
    // The summary's week: from Monday, in the shop's time zone.
    const QTimeZone india("Asia/Kolkata");
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(india).date();
    const long long from
        = QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(0, 0), india).toSecsSinceEpoch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cloud::query(*db,
            "SELECT local_id, bill_number, total, payment_mode, status, created_by, created_at, "
            "created_epoch, "
            "void_reason, voided_by, voided_by_role FROM bills WHERE shop_id = ? AND created_epoch >= ? "
            "ORDER BY created_epoch, bill_number",
            "DEMO01", from));
        benchmark::DoNotOptimize(cloud::query(*db,
            "SELECT l.local_id, l.item_name, l.qty, l.subtotal FROM bill_lines l JOIN bills b "
            "ON b.shop_id = l.shop_id AND b.local_id = l.local_id WHERE b.shop_id = ? AND b.created_epoch >= "
            "? "
            "ORDER BY l.local_id, l.position",
            "DEMO01", from));
    }
}

// The same bill and line rows written into a store of the same schema and durability, 32 bills
// per commit, with no HTTP, JSON or checks in between.
void BM_BillSyncFloor32PerCommit(benchmark::State &state)
{
    constexpr int PER_COMMIT = 32;
    testing::TempDir dir;
    cloud::CloudStore store(cloud::sqlite_storage(dir.file("floor")), dir.file("photos"));
    const std::string at = iso_utc(QDateTime::currentDateTimeUtc());
    long n = 0;
    for (auto _ : state) {
        store.write([&](cloud::Database &db) {
            for (int i = 0; i < PER_COMMIT; ++i, ++n) {
                const std::string id = "f" + std::to_string(n);
                cloud::execute(db,
                    "INSERT INTO bills (shop_id, local_id, bill_number, total, discount, tax, payment_mode, "
                    "created_at, created_epoch, list_total, created_by, received_at) "
                    "VALUES ('DEMO01', ?, ?, '40.00', '0', '1.90', 'cash', ?, 0, '40.00', 'c', ?)",
                    id, "T-" + id, at, at);
                cloud::execute(db,
                    "INSERT INTO bill_lines (shop_id, local_id, position, item_id, item_name, qty, "
                    "unit_price, "
                    "subtotal) VALUES ('DEMO01', ?, 0, NULL, 'MASALA CHAI', 2, '20', '40.00')",
                    id);
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * PER_COMMIT);
}

BENCHMARK(BM_KeepAliveHealth)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_KeepAliveHealthFloor)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BillSync)->Threads(1)->Threads(8)->Threads(32)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BillSyncFloor32PerCommit)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BillSyncPostgresOneInstance)->Threads(32)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BillSyncPostgresTwoInstances)->Threads(32)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SummaryWeekOfAMillionBills)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SummaryWeekOfAMillionBillsFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
