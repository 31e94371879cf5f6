/*
 * Settles which photo an item has and keeps the image file, the path in the local store and, when
 * a client holds a token, the service in line with it. A clear request wins over a new picture;
 * with neither, the photo already on this PC is kept. The returned path is the one the item now
 * has, or none.
 */
#include "services/sync.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/item_images.h"

#include <QFileInfo>

namespace brewnest {

std::optional<std::string> apply_item_image(const ApiClient *client, const std::string &shop_id,
    LocalDB &store, const std::string &item_id, const std::optional<std::string> &new_source, bool cleared)
{
    const std::string dest = store.item_image_path(item_id);
    const bool online = client != nullptr && client->has_token();
    if (cleared) {
        remove_image_file(dest);
        if (online)
            client->delete_item_image(shop_id, item_id);
        store.set_item_image_path(item_id, std::nullopt);
        return std::nullopt;
    }
    // An unreadable source throws before the store or the service is touched. The path is recorded
    // before the upload, so a failed upload leaves the item with its photo here.
    if (new_source && !new_source->empty()) {
        if (!save_resized_image(*new_source, dest))
            throw UserError("Could not read image file");
        store.set_item_image_path(item_id, dest);
        if (online) {
            try {
                client->upload_item_image(shop_id, item_id, dest);
            } catch (const std::exception &) {
                // Silent by design: the photo stays on this PC only.
            }
        }
        return dest;
    }
    // Nothing was picked or cleared: a file at the item's usual place is recorded again, and
    // otherwise the path already stored is returned unchanged.
    if (QFileInfo::exists(QString::fromStdString(dest))) {
        store.set_item_image_path(item_id, dest);
        return dest;
    }
    const auto item = store.get_item(item_id);
    if (item && item->image_path && !item->image_path->empty())
        return item->image_path;
    return std::nullopt;
}

} // namespace brewnest
