// tillowave-cloud under load on loopback, each figure beside its floor:
// - keep-alive request latency, beside a bare cpp-httplib server answering the same bytes on
//   the same kind of connection;
// - bill uploads per second from 1, 8 and 32 keep-alive clients (one bill and its line per
//   request, each answered once durable), beside the same rows written straight into the
//   service's store, 32 bills per durable commit.
// TW_BENCH_CLOUD_BINARY names another tillowave-cloud build to measure instead (an older one,
// for a before-and-after figure).

#include "cloud_process.h"
#include "cloud_store.h"
#include "core/instant.h"
#include "sql.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace brewnest;
using Json = nlohmann::ordered_json;

constexpr const char *PASSWORD = "bench-chai-42";

struct Service {
    testing::TempDir dir;
    testing::CloudProcess process { dir.file("cloud"), PASSWORD, std::getenv("TW_BENCH_CLOUD_BINARY") };
    std::string token;

    Service()
    {
        process.start();
        httplib::Client client("127.0.0.1", process.port());
        const Json login
            = { { "shop_id", "DEMO01" }, { "username", "9876500002" }, { "password", PASSWORD } };
        const auto answer = client.Post("/api/v1/auth/cashier/login", login.dump(), "application/json");
        if (!answer || answer->status != 200)
            throw std::runtime_error("bench login failed");
        token = Json::parse(answer->body)["access_token"];
    }
};

Service &service()
{
    static Service shared;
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

void BM_BillSync(benchmark::State &state)
{
    Service &s = service();
    httplib::Client client("127.0.0.1", s.process.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers auth = { { "Authorization", "Bearer " + s.token } };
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

} // namespace
