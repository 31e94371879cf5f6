#include "services/sync.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/receipt_settings.h"

#include <QFileInfo>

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

const Json &list_member(const Json &object, const char *name)
{
    static const Json EMPTY = Json::array();
    const auto found = object.is_object() ? object.find(name) : object.end();
    return found != object.end() && found->is_array() ? *found : EMPTY;
}

} // namespace

FlushResult flush_sync_queue(LocalDB &store, const ApiClient &client, const std::string &shop_id)
{
    FlushResult result;
    auto upload = [&result](auto &&send) {
        try {
            send();
            ++result.succeeded;
        } catch (const std::exception &error) {
            ++result.failed;
            result.last_error = error.what();
        }
    };
    // Bills first, so a bill queued and voided before the same flush arrives before its void.
    for (const auto &row : store.pending_sync()) {
        const Json payload = decode_payload("bill " + row.bill_local_id, row.payload);
        upload([&] {
            client.sync_bill(shop_id, payload);
            // Compared with the row as read: a correction queued meanwhile stays for the next flush.
            store.mark_synced(row.bill_local_id, row.created_at);
        });
    }
    for (const auto &row : store.pending_voids()) {
        const Json payload = decode_payload("bill " + row.bill_local_id, row.payload);
        upload([&] {
            client.void_bill(shop_id, row.bill_local_id, payload);
            store.mark_void_synced(row.bill_local_id);
        });
    }
    // Closes last: the owner's figures for the day then include the bills uploaded just before.
    for (const auto &row : store.pending_closes()) {
        const Json body = decode_payload("counter close of " + row.biz_date, row.payload);
        upload([&] {
            client.sync_counter_close(shop_id, body);
            store.mark_close_synced(row.id);
        });
    }
    return result;
}

int pending_upload_count(LocalDB &store)
{
    return static_cast<int>(
        store.pending_sync().size() + store.pending_voids().size() + store.pending_closes().size());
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

void sync_menu_images(const ApiClient &client, LocalDB &store, const std::string &shop_id, const Json &menu)
{
    for (const Json &category : list_member(menu, "categories")) {
        for (const Json &item : list_member(category, "items")) {
            const std::string item_id = item.at("id").get<std::string>();
            const std::string path = store.item_image_path(item_id);
            // A photo already on this PC is used whatever the menu says, and not fetched again.
            if (QFileInfo::exists(QString::fromStdString(path))) {
                store.set_item_image_path(item_id, path);
                continue;
            }
            if (item.value("has_image", false)) {
                try {
                    client.download_item_image(shop_id, item_id, path);
                    store.set_item_image_path(item_id, path);
                } catch (const std::exception &) {
                    // The next menu download tries again; the grid shows no photo meanwhile.
                }
                continue;
            }
            store.set_item_image_path(item_id, std::nullopt);
        }
    }
}

Json download_menu(const ApiClient &client, LocalDB &store, const std::string &shop_id,
    const std::string &fallback_shop_name)
{
    Json menu = client.fetch_menu(shop_id);
    const auto name = menu.is_object() ? menu.find("shop_name") : menu.end();
    const bool named
        = name != menu.end() && name->is_string() && !name->get_ref<const std::string &>().empty();
    store.set_setting("shop_name", named ? name->get<std::string>() : fallback_shop_name);
    const auto receipt = menu.is_object() ? menu.find("receipt") : menu.end();
    apply_receipt_settings(store, receipt != menu.end() ? std::optional<Json>(*receipt) : std::nullopt);
    store.upsert_menu(list_member(menu, "categories"));
    sync_menu_images(client, store, shop_id, menu);
    return menu;
}

} // namespace brewnest
