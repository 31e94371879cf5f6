#include "services/sync.h"

#include "core/clock.h"
#include "db/downloaded_menu.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/menu_refresh.h"
#include "services/receipt_settings.h"
#include "services/roles.h"

#include <QFileInfo>

#include <cstdint>
#include <stdexcept>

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

// A queued bill goes out as the text it was queued as; it is only checked, not rebuilt.
const std::string &checked_payload(const std::string &what, const std::string &text)
{
    if (!Json::accept(text))
        decode_payload(what, text);
    return text;
}

// The menu's `categories` member; null (an empty menu) when it is missing.
const Json &categories_of(const Json &menu)
{
    static const Json MISSING;
    const auto found = menu.is_object() ? menu.find("categories") : menu.end();
    return found != menu.end() ? *found : MISSING;
}

// Accepted uploads are marked sent in short batches between posts, never while one is on its way:
// each sync commit waits for the disk, and a sale saved meanwhile must not wait for the network.
// A flush cut short re-sends at most one batch, which the service takes again by local id. 250 rows
// keep the commits a small share of a fast flush; over a slow line the age limit comes first.
class SentBatch {
public:
    static constexpr std::size_t MAX_ROWS = 250;
    static constexpr std::int64_t MAX_AGE_MS = 1000;

    SentBatch(LocalDB &store, FlushResult &result)
        : store_(store)
        , result_(result)
    {
    }

    // Where the next accepted row goes; the first one starts the batch's age.
    SentUploads &add()
    {
        if (rows_.size() == 0)
            first_at_ms_ = store_.clock().monotonic_ms();
        return rows_;
    }

    void mark_when_due()
    {
        if (rows_.size() >= MAX_ROWS
            || (rows_.size() > 0 && store_.clock().monotonic_ms() - first_at_ms_ >= MAX_AGE_MS))
            mark();
    }

    // Rows that could not be marked stay queued for the next flush, so they count as failed.
    void mark() noexcept
    {
        if (rows_.size() == 0)
            return;
        try {
            store_.mark_uploads_synced(rows_);
        } catch (const std::exception &error) {
            const int unmarked = static_cast<int>(rows_.size());
            result_.succeeded -= unmarked;
            result_.failed += unmarked;
            result_.last_error = error.what();
        }
        rows_ = {};
    }

private:
    LocalDB &store_;
    FlushResult &result_;
    SentUploads rows_;
    std::int64_t first_at_ms_ = 0;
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
        for (const auto &row : store.pending_sync()) {
            const std::string &payload = checked_payload("bill " + row.bill_local_id, row.payload);
            // Marked with the created_at as read: a correction queued meanwhile stays for the next flush.
            upload([&] { client.sync_bill_text(shop_id, payload); },
                [&] {
                    sent.add().bills.push_back({ row.bill_local_id, row.created_at });
                });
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
        if (store.queued_receipt_settings(shop_id)
            && can_admin_role(store.setting_or(SETTING_POS_ROLE, DEFAULT_ROLE)))
            upload([&] { send_queued_receipt_settings(store, client, shop_id); }, [] {});
    } catch (...) {
        sent.mark();
        throw;
    }
    sent.mark();
    return result;
}

int pending_upload_count(LocalDB &store)
{
    return static_cast<int>(store.pending_sync().size() + store.pending_voids().size()
        + store.pending_closes().size() + store.queued_receipt_settings_count());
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
