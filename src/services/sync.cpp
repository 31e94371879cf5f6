#include "services/sync.h"

#include "core/clock.h"
#include "db/downloaded_menu.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/menu_refresh.h"
#include "services/receipt_settings.h"
#include "services/roles.h"

#include <QFileInfo>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

// `what` names the upload in the error: "bill <local id>", "counter close of <date>".
Json decode_payload(const std::string &what, const std::string &text)
{
    try {
        return Json::parse(text);
    } catch (const Json::parse_error &error) {
        throw std::runtime_error("Queued upload of " + what + " is not valid JSON: " + error.what());
    }
}

// The menu's `categories` member; null (an empty menu) when it is missing.
const Json &categories_of(const Json &menu)
{
    static const Json MISSING;
    const auto found = menu.is_object() ? menu.find("categories") : menu.end();
    return found != menu.end() ? *found : MISSING;
}

// Rows that could not be marked sent, and why.
struct Unmarked {
    int rows = 0;
    std::optional<std::string> error;
};

Unmarked mark_now(LocalDB &store, const SentUploads &sent) noexcept
{
    try {
        store.mark_uploads_synced(sent);
        return {};
    } catch (const std::exception &error) {
        return { static_cast<int>(sent.size()), std::string(error.what()) };
    }
}

// The bill queue as read, with the store's share of posting it done on a thread of its own while
// the posts wait for the service: each queued text is checked ahead of its post, and batches of
// accepted bills are marked sent behind the posts. While the thread runs, only it uses the store.
class BillQueueWork {
public:
    BillQueueWork(LocalDB &store, std::vector<QueueRow> rows)
        : store_(store)
        , rows_(std::move(rows))
    {
        if (!rows_.empty())
            thread_ = std::thread([this] { run(); });
    }
    ~BillQueueWork() { finish(); }
    BillQueueWork(const BillQueueWork &) = delete;
    BillQueueWork &operator=(const BillQueueWork &) = delete;

    const std::vector<QueueRow> &rows() const { return rows_; }

    // Waits until row `index` is checked; false when its text is not JSON.
    bool is_json(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return checked_ > index || found_bad_; });
        return checked_ > index && !(found_bad_ && checked_ == index + 1);
    }

    void mark(SentUploads sent)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            to_mark_.push_back(std::move(sent));
        }
        changed_.notify_all();
    }

    // Waits for every batch handed over to be marked and ends the thread.
    Unmarked finish() noexcept
    {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                closing_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
        return std::exchange(unmarked_, {});
    }

private:
    // Marks go first: the checks run far ahead of the posts that wait for them.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!to_mark_.empty()) {
                const SentUploads sent = std::move(to_mark_.front());
                to_mark_.pop_front();
                lock.unlock();
                const Unmarked failed = mark_now(store_, sent);
                lock.lock();
                unmarked_.rows += failed.rows;
                if (failed.error)
                    unmarked_.error = failed.error;
            } else if (!closing_ && !found_bad_ && checked_ < rows_.size()) {
                const std::size_t next = checked_;
                lock.unlock();
                const bool json = accepts(rows_[next].payload);
                lock.lock();
                checked_ = next + 1;
                found_bad_ = !json;
                changed_.notify_all();
            } else if (closing_) {
                return;
            } else {
                changed_.wait(lock);
            }
        }
    }

    // A check that fails for want of memory counts as not JSON: the post's own decoding then tells.
    static bool accepts(const std::string &text) noexcept
    {
        try {
            return Json::accept(text);
        } catch (const std::exception &) {
            return false;
        }
    }

    LocalDB &store_;
    const std::vector<QueueRow> rows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t checked_ = 0;
    bool found_bad_ = false; // the last row checked is not JSON; no later row is checked
    std::deque<SentUploads> to_mark_;
    bool closing_ = false;
    Unmarked unmarked_;
    std::thread thread_;
};

// Accepted uploads are marked sent in batches, each in one short transaction that never spans a
// post: a sale saved meanwhile must not wait for the network. A flush cut short re-sends at most
// the batch being marked and the one gathering, which the service takes again by local id. 250
// rows keep the commits a small share of a fast flush; over a slow line the age limit comes first.
class SentBatch {
public:
    static constexpr std::size_t MAX_ROWS = 250;
    static constexpr std::int64_t MAX_AGE_MS = 1000;
    // Bills still to post when the batch gathered so far goes to be marked anyway: marked behind
    // these last few posts, it no longer keeps the flush waiting at its end.
    static constexpr std::size_t LAST_FEW = 16;

    SentBatch(LocalDB &store, FlushResult &result)
        : store_(store)
        , clock_(store.clock())
        , result_(result)
    {
    }

    // Where the next accepted row goes; the first one starts the batch's age.
    SentUploads &add()
    {
        if (rows_.size() == 0)
            first_at_ms_ = clock_.monotonic_ms();
        return rows_;
    }

    void mark_when_due()
    {
        if (rows_.size() >= MAX_ROWS
            || (rows_.size() > 0 && clock_.monotonic_ms() - first_at_ms_ >= MAX_AGE_MS))
            mark();
    }

    // Behind the posts while a bill queue's work runs, else at once.
    void mark() noexcept
    {
        if (rows_.size() == 0)
            return;
        if (behind_)
            behind_->mark(std::exchange(rows_, {}));
        else
            count(mark_now(store_, std::exchange(rows_, {})));
    }

    // Until `stop_marking_behind`, batches are marked by `work`'s thread.
    void mark_behind(BillQueueWork &work) { behind_ = &work; }

    // Hands over the rows gathered so far and waits until the work has marked them all.
    void stop_marking_behind() noexcept
    {
        if (!behind_)
            return;
        mark();
        count(behind_->finish());
        behind_ = nullptr;
    }

private:
    // Rows that could not be marked stay queued for the next flush, so they count as failed.
    void count(const Unmarked &unmarked)
    {
        if (unmarked.rows == 0)
            return;
        result_.succeeded -= unmarked.rows;
        result_.failed += unmarked.rows;
        result_.last_error = unmarked.error;
    }

    LocalDB &store_;
    const Clock &clock_;
    FlushResult &result_;
    SentUploads rows_;
    std::int64_t first_at_ms_ = 0;
    BillQueueWork *behind_ = nullptr;
};

// Bill batches go to the work's thread for as long as this lives.
class MarkingBehind {
public:
    MarkingBehind(SentBatch &sent, BillQueueWork &work)
        : sent_(sent)
    {
        sent_.mark_behind(work);
    }
    ~MarkingBehind() { sent_.stop_marking_behind(); }
    MarkingBehind(const MarkingBehind &) = delete;
    MarkingBehind &operator=(const MarkingBehind &) = delete;

private:
    SentBatch &sent_;
};

} // namespace

FlushResult flush_sync_queue(LocalDB &store, const ApiClient &client, const std::string &shop_id)
{
    FlushResult result;
    SentBatch sent(store, result);
    auto upload = [&](auto &&send, auto &&record) {
        try {
            send();
            record();
            ++result.succeeded;
        } catch (const std::exception &error) {
            ++result.failed;
            result.last_error = error.what();
        }
        sent.mark_when_due();
    };
    try {
        // Bills first, so a bill queued and voided before the same flush arrives before its void.
        {
            BillQueueWork bills(store, store.pending_sync());
            const MarkingBehind behind(sent, bills);
            for (std::size_t i = 0; i < bills.rows().size(); ++i) {
                const QueueRow &row = bills.rows()[i];
                // A queued bill goes out as the text it was queued as; it is only checked, not rebuilt.
                if (!bills.is_json(i))
                    decode_payload("bill " + row.bill_local_id, row.payload);
                // Marked with the created_at as read: a correction queued meanwhile stays for the next flush.
                upload([&] { client.sync_bill_text(shop_id, row.payload); },
                    [&] {
                        sent.add().bills.push_back({ row.bill_local_id, row.created_at });
                    });
                if (bills.rows().size() - i - 1 == SentBatch::LAST_FEW)
                    sent.mark();
            }
        }
        for (const auto &row : store.pending_voids()) {
            const Json payload = decode_payload("bill " + row.bill_local_id, row.payload);
            upload([&] { client.void_bill(shop_id, row.bill_local_id, payload); },
                [&] { sent.add().voids.push_back(row.bill_local_id); });
        }
        // Closes last: the owner's figures for the day then include the bills uploaded just before.
        for (const auto &row : store.pending_closes()) {
            const Json body = decode_payload("counter close of " + row.biz_date, row.payload);
            upload([&] { client.sync_counter_close(shop_id, body); },
                [&] { sent.add().closes.push_back(row.id); });
        }
        // Only a manager or the owner may change them: under a cashier's sign-in the entry
        // waits, instead of failing at every sync.
        const std::optional<QueuedReceiptSettings> settings = store.queued_receipt_settings(shop_id);
        if (settings && can_admin_role(store.setting_or(SETTING_POS_ROLE, DEFAULT_ROLE)))
            upload([&] { send_queued_receipt_settings(store, client, shop_id, *settings); }, [] {});
    } catch (...) {
        sent.mark();
        throw;
    }
    sent.mark();
    return result;
}

std::string flush_status_text(const FlushResult &result, int left)
{
    const std::string ok = std::to_string(result.succeeded);
    if (result.failed > 0) {
        const std::string detail = result.last_error ? " \u2014 " + *result.last_error : std::string();
        return "Synced " + ok + ", failed " + std::to_string(result.failed) + detail + ". "
            + std::to_string(left) + " pending";
    }
    if (left > 0)
        return "Synced " + ok + ". " + std::to_string(left) + " still pending";
    return "Synced " + ok + ". All bills up to date";
}

namespace {

// With a client, photos the service holds and this PC lacks are downloaded.
void point_menu_images(const ApiClient *client, LocalDB &store, const std::string &shop_id, const Json &menu)
{
    for (const DownloadedCategory &category : read_downloaded_menu(categories_of(menu))) {
        for (const DownloadedItem &item : category.items) {
            const std::string path = store.item_image_path(item.id);
            // A photo already on this PC is used whatever the menu says, and not fetched again.
            if (QFileInfo::exists(QString::fromStdString(path))) {
                store.set_item_image_path(item.id, path);
                continue;
            }
            if (item.has_image) {
                if (!client)
                    continue;
                try {
                    client->download_item_image(shop_id, item.id, path);
                    store.set_item_image_path(item.id, path);
                } catch (const std::exception &) {
                    // The next menu download tries again; the grid shows no photo meanwhile.
                }
                continue;
            }
            store.set_item_image_path(item.id, std::nullopt);
        }
    }
}

} // namespace

void sync_menu_images(const ApiClient &client, LocalDB &store, const std::string &shop_id, const Json &menu)
{
    point_menu_images(&client, store, shop_id, menu);
}

Json download_menu(const ApiClient &client, LocalDB &store, const std::string &shop_id,
    const std::string &fallback_shop_name)
{
    Json menu = client.fetch_menu(shop_id);
    apply_downloaded_menu(&client, store, shop_id, menu, fallback_shop_name);
    return menu;
}

void apply_downloaded_menu(const ApiClient *photos_from, LocalDB &store, const std::string &shop_id,
    const Json &menu, const std::string &fallback_shop_name)
{
    const auto receipt = menu.is_object() ? menu.find("receipt") : menu.end();
    const std::optional<Json> receipt_settings
        = receipt != menu.end() ? std::optional<Json>(*receipt) : std::nullopt;
    // Every member is checked before the first write, so a refused menu changes nothing here.
    read_downloaded_menu(categories_of(menu));
    check_receipt_settings(receipt_settings);

    const auto name = menu.is_object() ? menu.find("shop_name") : menu.end();
    const bool named
        = name != menu.end() && name->is_string() && !name->get_ref<const std::string &>().empty();
    store.set_setting(SETTING_SHOP_NAME, named ? name->get<std::string>() : fallback_shop_name);
    // A change saved here while the service was away goes out with the next sync; until then it stands.
    if (!store.queued_receipt_settings(shop_id))
        apply_receipt_settings(store, receipt_settings);
    store.upsert_menu(categories_of(menu));
    point_menu_images(photos_from, store, shop_id, menu);
    store.set_setting(SETTING_MENU_VERSION, menu_version(menu));
}

} // namespace brewnest
