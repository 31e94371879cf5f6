#pragma once
// Moves data between the local store and the cloud service: the upload queues up, the menu and
// item photos down.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace brewnest {

class ApiClient;
class LocalDB;

struct FlushResult {
    int succeeded = 0; // bills, voids, counter closes and receipt settings together
    int failed = 0;
    std::optional<std::string> last_error;
};

// Posts every queued bill (oldest first), then every queued void, then every queued counter close,
// then the shop's queued receipt settings, each once; accepted rows leave their queue, refused
// ones stay for the next flush (receipt settings the service refuses for good are dropped). A payload that
// is not JSON ends the flush. Accepted rows are marked in short batches between posts, all of them
// before the flush returns or throws; a row that could not be marked counts as failed.
FlushResult flush_sync_queue(LocalDB &store, const ApiClient &client, const std::string &shop_id);

// The status line after a flush: "Synced 3, failed 1 — HTTP 500: .... 1 pending" and the like.
// `left` is the pending count once the flush is over.
std::string flush_status_text(const FlushResult &result, int left);

// After a menu download: points every item at its photo on this PC, downloading the photos the
// service holds and this PC lacks. Download failures are silent.
void sync_menu_images(
    const ApiClient &client, LocalDB &store, const std::string &shop_id, const nlohmann::ordered_json &menu);

// Fetches the shop's menu and applies it locally in order: shop name (`fallback_shop_name` when
// the menu has none), receipt settings (unless a change of this PC still waits to be sent), the
// menu itself, photos. Returns the menu.
nlohmann::ordered_json download_menu(const ApiClient &client, LocalDB &store, const std::string &shop_id,
    const std::string &fallback_shop_name);

// The applying half of `download_menu` for a menu fetched before; it also keeps the menu's version.
// Without `photos_from` no photo is downloaded: items whose photo file is missing keep the path
// the menu gave them.
void apply_downloaded_menu(const ApiClient *photos_from, LocalDB &store, const std::string &shop_id,
    const nlohmann::ordered_json &menu, const std::string &fallback_shop_name);

// Stores, replaces (`new_source`, any picture QImage reads) or removes (`cleared`, which wins) one
// item's photo, mirroring the change to the service when `client` holds a token. Returns the
// item's photo path, or none. A picture that cannot be prepared raises "Could not read image file".
std::optional<std::string> apply_item_image(const ApiClient *client, const std::string &shop_id,
    LocalDB &store, const std::string &item_id, const std::optional<std::string> &new_source = std::nullopt,
    bool cleared = false);

} // namespace brewnest
