/*
 * Decides whether the service's menu differs from the applied one and, if so, fetches the photos
 * it needs. check_menu downloads the menu, compares its menu_version with the caller's and reports
 * an outcome. Failures to fetch are returned in the result, and photo failures do not change it.
 */
#include "services/menu_refresh.h"

#include "db/downloaded_menu.h"
#include "db/local_db.h"
#include "services/api_client.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace brewnest {

using Json = nlohmann::ordered_json;

// A null version counts as absent. The number 7 and the string "7" both give "7". The digest is
// taken over an ordered dump, so a change in key order alone also changes it.
std::string menu_version(const Json &menu)
{
    const auto found = menu.is_object() ? menu.find("version") : menu.end();
    if (found != menu.end() && !found->is_null())
        return found->is_string() ? found->get<std::string>() : found->dump();
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(menu.dump()), QCryptographicHash::Sha256);
    return "sha256:" + digest.toHex().toStdString();
}

MenuCheck check_menu(
    const ApiClient &client, LocalDB &store, const std::string &shop_id, const std::string &applied_version)
{
    MenuCheck check;
    try {
        check.menu = client.fetch_menu(shop_id);
    } catch (const ApiError &error) {
        check.outcome = error.refuses_token() ? MenuCheck::Outcome::refused : MenuCheck::Outcome::unreachable;
        check.error = shown_message(error);
        return check;
    } catch (const std::exception &error) {
        // The outcome keeps its default, unreachable.
        check.error = error.what();
        return check;
    }
    if (menu_version(check.menu) == applied_version) {
        check.outcome = MenuCheck::Outcome::unchanged;
        check.menu = Json();
        return check;
    }
    // Set before the photos are handled, so nothing that fails below can take it back.
    check.outcome = MenuCheck::Outcome::changed;
    const auto categories = check.menu.is_object() ? check.menu.find("categories") : check.menu.end();
    if (categories == check.menu.end())
        return check;
    try {
        for (const DownloadedCategory &category : read_downloaded_menu(*categories)) {
            for (const DownloadedItem &item : category.items) {
                const std::string path = store.item_image_path(item.id);
                // A file already at the item's path is kept and not downloaded again.
                if (!item.has_image || QFileInfo::exists(QString::fromStdString(path)))
                    continue;
                // Caught per item, so one failed photo does not stop the others.
                try {
                    client.download_item_image(shop_id, item.id, path);
                } catch (const std::exception &) {
                    // The item shows no photo until a later download brings it.
                }
            }
        }
    } catch (const std::exception &) {
        // A menu that breaks the rule is refused, with its reason, when it is applied.
    }
    return check;
}

} // namespace brewnest
