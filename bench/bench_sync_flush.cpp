// Queue flush of 1,000 bills to a loopback service, beside the floor: a bare libcurl loop posting
// the same bodies with the same header lines to the same server, each on a fresh easy handle and
// its own connection through one kept multi handle, as the client does on its thread. The store
// lives on the build folder's disk (not a memory-backed /tmp), so marking rows sent waits for
// the disk as it does at the counter.

#include "billing/cart.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/sync.h"

#include "test_http_server.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace brewnest;

constexpr int BILLS = 1000;
const std::string SYNC_PATH = "/api/v1/shops/s1/bills/sync";

QString disk_folder_template()
{
    QDir().mkpath(QStringLiteral(BENCH_DATA_DIR));
    return QStringLiteral(BENCH_DATA_DIR "/flush-XXXXXX");
}

struct Fixture {
    QTemporaryDir dir { disk_folder_template() };
    testing::TestHttpServer server;
    std::string template_db = dir.filePath(QStringLiteral("template.db")).toStdString();
    std::string work_db = dir.filePath(QStringLiteral("work.db")).toStdString();
    std::vector<std::string> payloads;

    Fixture()
    {
        server.answer("POST", SYNC_PATH, testing::ScriptedAnswer::json(200, R"({"status": "ok"})"));
        LocalDB store(template_db);
        for (int i = 0; i < BILLS; ++i) {
            Cart cart;
            cart.add("chai", "Masala Chai", Decimal(20), 1 + i % 3);
            cart.add("samosa", "Samosa", Decimal::parse("15.50"), 2);
            store.save_bill(cart, i % 2 ? "cash" : "upi");
        }
        for (const auto &row : store.pending_sync())
            payloads.push_back(row.payload);
    }

    void fresh_work_copy()
    {
        QFile::remove(QString::fromStdString(work_db));
        if (!QFile::copy(QString::fromStdString(template_db), QString::fromStdString(work_db)))
            throw std::runtime_error("cannot copy the template database");
        server.clear_requests();
    }
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

void BM_FlushSyncQueue(benchmark::State &state)
{
    Fixture &f = fixture();
    const ApiClient client(f.server.base_url(), std::string("bench-token"));
    for (auto _ : state) {
        state.PauseTiming();
        f.fresh_work_copy();
        auto store = std::make_unique<LocalDB>(f.work_db);
        state.ResumeTiming();
        const FlushResult result = flush_sync_queue(*store, client, "s1");
        state.PauseTiming();
        if (result.succeeded != BILLS || !store->pending_sync().empty())
            state.SkipWithError("flush did not send every bill");
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BILLS);
}

// The flush's store work alone: read the queue, check each payload is JSON, mark the rows sent in
// batches of 250. The flush does the checks and marks on a thread of its own beside the posts.
void BM_FlushStoreSideOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.fresh_work_copy();
        auto store = std::make_unique<LocalDB>(f.work_db);
        state.ResumeTiming();
        SentUploads sent;
        for (const auto &row : store->pending_sync()) {
            benchmark::DoNotOptimize(nlohmann::ordered_json::accept(row.payload));
            sent.bills.push_back({ row.bill_local_id, row.created_at });
            if (sent.size() == 250) {
                store->mark_uploads_synced(sent);
                sent = {};
            }
        }
        store->mark_uploads_synced(sent);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BILLS);
}

// The client's part of the flush alone: the same posts of the queued texts, as the flush sends them.
void BM_ClientPostsOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    const ApiClient client(f.server.base_url(), std::string("bench-token"));
    for (auto _ : state) {
        state.PauseTiming();
        f.server.clear_requests();
        state.ResumeTiming();
        for (const std::string &payload : f.payloads)
            client.sync_bill_text("s1", payload);
    }
    state.SetItemsProcessed(state.iterations() * BILLS);
}

size_t discard(char *, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(size * count, '\0');
    return size * count;
}

// One post on a fresh easy handle and its own connection, through the loop's one multi handle.
bool post_once(CURLM *multi, const std::string &url, const std::string &body)
{
    CURL *handle = curl_easy_init();
    // The client's header lines in the client's order, so the two requests match byte for byte.
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Authorization: Bearer bench-token");
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    std::string answer;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    bool ok = curl_multi_add_handle(multi, handle) == CURLM_OK;
    int running = ok ? 1 : 0;
    while (ok && running > 0) {
        ok = curl_multi_perform(multi, &running) == CURLM_OK;
        if (ok && running > 0)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    const CURLMsg *done = ok ? curl_multi_info_read(multi, &left) : nullptr;
    long status = 0;
    ok = done && done->data.result == CURLE_OK
        && curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    curl_multi_remove_handle(multi, handle);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    return ok;
}

void BM_FlushSyncQueueFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    const std::string url = f.server.base_url() + SYNC_PATH;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM *multi = curl_multi_init();
    for (auto _ : state) {
        state.PauseTiming();
        f.server.clear_requests();
        state.ResumeTiming();
        for (const std::string &body : f.payloads) {
            if (!post_once(multi, url, body))
                state.SkipWithError("post failed");
        }
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * BILLS);
}

BENCHMARK(BM_FlushSyncQueue)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FlushStoreSideOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ClientPostsOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FlushSyncQueueFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
