// Menu catalogue: the downloaded menu, local item edits, photos, favourite keys, demo seed.

#include "db/local_db.h"

#include "core/errors.h"
#include "core/ids.h"
#include "core/utf8_text.h"
#include "db/demo_menu.h"
#include "db/downloaded_menu.h"
#include "db/sql_columns.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <map>

namespace brewnest {

namespace {

// Replaces, edits and queries the items and categories tables over one connection. Public writers
// open a write transaction first and commit last, and the checks that guard a write run inside it,
// so they see the state they are about to change. Item queries select whole rows and share one
// reader that goes by column name. Deleting an item only clears is_active: lists and lookups by
// name or shortcut skip such rows, while lookup by id and the set of used keys still see them. A
// menu download is what really removes rows, and it carries shortcut keys and GST rates over by
// item id.
ItemRow read_item(const SQLite::Statement &stmt)
{
    ItemRow row;
    row.id = stmt.getColumn("id").getString();
    row.category_id = optional_text(stmt.getColumn("category_id"));
    row.name = stmt.getColumn("name").getString();
    row.price = stmt.getColumn("price").getString();
    row.item_code = optional_text(stmt.getColumn("item_code"));
    row.is_active = stmt.getColumn("is_active").getInt64() != 0;
    row.image_path = optional_text(stmt.getColumn("image_path"));
    row.shortcut_key = optional_text(stmt.getColumn("shortcut_key"));
    row.gst_rate = optional_text(stmt.getColumn("gst_rate"));
    return row;
}

// Runs the statement to its end, so parameters must be bound before the call. No matching row
// gives an empty vector.
std::vector<ItemRow> read_items(SQLite::Statement &stmt)
{
    std::vector<ItemRow> rows;
    while (stmt.executeStep()) {
        rows.push_back(read_item(stmt));
    }
    return rows;
}

// The empty string is refused explicitly because all_of is true for an empty range. Signs, spaces
// and decimal points fail too.
bool all_digits(const std::string &text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric order of digit strings of any length.
bool digits_less(const std::string &a, const std::string &b)
{
    // Without leading zeros the length of a string shows its magnitude. "0" and "000" both become
    // empty and so rank below every other number.
    const auto strip = [](const std::string &s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string() : s.substr(first);
    };
    const std::string x = strip(a);
    const std::string y = strip(b);
    // The longer string is the larger number, and at equal length text order is numeric order. "9"
    // comes before "12" because 1 < 2 in length, where plain text order would put "12" first.
    // Nothing is converted to an integer, so no length can overflow.
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

// Item ids come from the cloud service; anything but letters, digits, '-' and '_' is
// percent-encoded so an id can never name a file outside the photo folder.
std::string photo_file_name(const std::string &item_id)
{
    std::string name;
    // The byte must be unsigned: a negative char would be widened with its sign and print as eight
    // hex digits, too long for the buffer below.
    for (const unsigned char c : item_id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_';
        if (plain) {
            name += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator. The id "a/b" ends up
            // as "a%2Fb.jpg".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name + ".jpg";
}

} // namespace

// Rebuilds both tables from the download instead of merging. Items that are not in it disappear,
// including those added on this PC. Deletes and inserts share one transaction, so the emptied
// tables are never committed by themselves.
void LocalDB::upsert_menu(const nlohmann::ordered_json &categories)
{
    // Read whole before the transaction: a bad member refuses the menu before anything changes.
    const std::vector<DownloadedCategory> menu = read_downloaded_menu(categories);
    auto tx = write_transaction();
    // Shortcut key and GST rate by item id. It has to be filled before the DELETE below, as the
    // download is not the source of either value here.
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> kept;
    {
        SQLite::Statement old(*conn_, "SELECT id, shortcut_key, gst_rate FROM items");
        while (old.executeStep()) {
            auto key = optional_text(old.getColumn("shortcut_key"));
            auto rate = optional_text(old.getColumn("gst_rate"));
            // An empty text means the same as no value, so it goes back into the new row as an
            // absent one.
            if (key && key->empty()) {
                key.reset();
            }
            if (rate && rate->empty()) {
                rate.reset();
            }
            kept[old.getColumn("id").getString()] = { key, rate };
        }
    }
    // Items go first because their category_id refers to the categories.
    conn_->exec("DELETE FROM items");
    conn_->exec("DELETE FROM categories");

    SQLite::Statement add_category(*conn_, "INSERT INTO categories (id, name, sort_order) VALUES (?, ?, ?)");
    SQLite::Statement add_item(*conn_,
        "INSERT INTO items (id, category_id, name, price, item_code, is_active, image_path, "
        "shortcut_key, gst_rate) "
        "VALUES (?, ?, ?, ?, NULL, ?, ?, ?, ?)");
    for (const DownloadedCategory &category : menu) {
        add_category.bind(1, category.id);
        add_category.bind(2, category.name);
        add_category.bind(3, category.sort_order);
        add_category.exec();
        // A statement has to be reset before it can be bound and run again. Reset keeps the old
        // bindings, which is why each pass binds every parameter anew, absent values included.
        add_category.reset();

        for (const DownloadedItem &item : category.items) {
            const auto remembered = kept.find(item.id);
            add_item.bind(1, item.id);
            // Items of the "uncategorized" group are stored without a category id, although the
            // group itself still gets its row in categories.
            bind_optional(
                add_item, 2, category.id == "uncategorized" ? std::nullopt : std::optional(category.id));
            add_item.bind(3, item.name);
            add_item.bind(4, item.price);
            add_item.bind(5, item.is_active ? 1 : 0);
            // The path is derived from the id alone and says where the photo belongs. Whether the
            // file is there yet is not checked.
            bind_optional(
                add_item, 6, item.has_image ? std::optional(item_image_path(item.id)) : std::nullopt);
            // An id that was not in the old table has nothing remembered and starts without key
            // and rate.
            bind_optional(add_item, 7, remembered == kept.end() ? std::nullopt : remembered->second.first);
            bind_optional(add_item, 8, remembered == kept.end() ? std::nullopt : remembered->second.second);
            add_item.exec();
            add_item.reset();
        }
    }
    tx.commit();
}

// Photos live in item_images beside the database file, so they move with its folder. The folder is
// created on demand: mkpath also succeeds when it already exists, and a real failure throws. The
// photo file itself is neither created nor looked for.
std::string LocalDB::item_image_path(const std::string &item_id)
{
    const QDir folder(
        QFileInfo(QString::fromStdString(path_)).absoluteDir().filePath(QStringLiteral("item_images")));
    if (!folder.mkpath(QStringLiteral("."))) {
        throw std::runtime_error("Cannot create the photo folder " + folder.path().toStdString());
    }
    return folder.filePath(QString::fromStdString(photo_file_name(item_id))).toStdString();
}

// An unknown id matches no row and passes silently.
void LocalDB::set_item_image_path(const std::string &item_id, const std::optional<std::string> &path)
{
    auto tx = write_transaction();
    SQLite::Statement update(*conn_, "UPDATE items SET image_path = ? WHERE id = ?");
    bind_optional(update, 1, path);
    update.bind(2, item_id);
    update.exec();
    tx.commit();
}

// Categories with equal sort_order come in no fixed order, which matters because those created by
// _ensure_category all get 0.
std::vector<CategoryRow> LocalDB::list_categories() const
{
    SQLite::Statement stmt(*conn_, "SELECT id, name, sort_order FROM categories ORDER BY sort_order");
    std::vector<CategoryRow> rows;
    while (stmt.executeStep()) {
        rows.push_back({ stmt.getColumn("id").getString(), stmt.getColumn("name").getString(),
            stmt.getColumn("sort_order").getInt64() });
    }
    return rows;
}

// A missing or empty category id means no filter, so active items without a category appear only
// in that case.
std::vector<ItemRow> LocalDB::list_items(const std::optional<std::string> &category_id) const
{
    if (!category_id || category_id->empty()) {
        SQLite::Statement stmt(*conn_, "SELECT * FROM items WHERE is_active = 1 ORDER BY name");
        return read_items(stmt);
    }
    SQLite::Statement stmt(
        *conn_, "SELECT * FROM items WHERE is_active = 1 AND category_id = ? ORDER BY name");
    stmt.bind(1, *category_id);
    return read_items(stmt);
}

// Accepts digit strings worth 1 to 99. "07" passes because leading zeros do not count, "0" fails
// as less than "1", and "100" fails because "99" is less than it.
bool LocalDB::is_favourite_key(const std::optional<std::string> &key)
{
    if (!key || !all_digits(*key)) {
        return false;
    }
    return !digits_less(*key, "1") && !digits_less("99", *key);
}

std::vector<ItemRow> LocalDB::list_favourite_items() const
{
    SQLite::Statement stmt(*conn_,
        "SELECT * FROM items WHERE is_active = 1 AND shortcut_key IS NOT NULL AND shortcut_key <> ''");
    auto rows = read_items(stmt);
    // Numeric keys come first in number order, then the other keys, which compare equal and keep
    // the order of the query. Keys "10", "F2", "9" come out as "9", "10", "F2". Dereferencing
    // shortcut_key is valid because the query leaves out NULL.
    std::stable_sort(rows.begin(), rows.end(), [](const ItemRow &a, const ItemRow &b) {
        const bool a_digits = all_digits(*a.shortcut_key);
        const bool b_digits = all_digits(*b.shortcut_key);
        if (a_digits != b_digits) {
            return a_digits;
        }
        return a_digits && digits_less(*a.shortcut_key, *b.shortcut_key);
    });
    return rows;
}

// There is no is_active filter here: a deleted item goes on holding its key, in line with the
// check in set_shortcut_key.
std::set<std::string> LocalDB::used_shortcut_keys() const
{
    SQLite::Statement stmt(
        *conn_, "SELECT shortcut_key FROM items WHERE shortcut_key IS NOT NULL AND shortcut_key <> ''");
    std::set<std::string> keys;
    while (stmt.executeStep()) {
        keys.insert(stmt.getColumn(0).getString());
    }
    return keys;
}

std::optional<std::string> LocalDB::next_free_shortcut_key(
    const std::optional<std::string> &exclude_item_id) const
{
    auto used = used_shortcut_keys();
    if (exclude_item_id) {
        // The key of the excluded item counts as free, so an item being edited can be offered the
        // key it already has.
        if (const auto item = get_item(*exclude_item_id); item && item->shortcut_key) {
            used.erase(*item->shortcut_key);
        }
    }
    // The lowest free number wins. With "1", "2" and "4" in use the answer is "3", or "2" if the
    // excluded item holds "2". When all 99 are taken the result is empty.
    for (int key = 1; key <= 99; ++key) {
        if (used.count(std::to_string(key)) == 0) {
            return std::to_string(key);
        }
    }
    return std::nullopt;
}

std::optional<ItemRow> LocalDB::item_by_shortcut(const std::string &key) const
{
    SQLite::Statement stmt(*conn_, "SELECT * FROM items WHERE is_active = 1 AND shortcut_key = ? LIMIT 1");
    stmt.bind(1, key);
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return read_item(stmt);
}

// A missing or empty key takes the shortcut away and needs no check. Any other key must be unheld,
// or UserError is thrown before the row is touched.
void LocalDB::set_shortcut_key(const std::string &item_id, const std::optional<std::string> &key)
{
    auto tx = write_transaction();
    if (key && !key->empty()) {
        // Leaving out the item's own row lets it be saved again with an unchanged key. Deleted
        // items count as holders.
        SQLite::Statement holder(*conn_, "SELECT 1 FROM items WHERE shortcut_key = ? AND id <> ? LIMIT 1");
        holder.bind(1, *key);
        holder.bind(2, item_id);
        if (holder.executeStep()) {
            throw UserError("Favourite key " + *key + " is already in use");
        }
    }
    SQLite::Statement update(*conn_, "UPDATE items SET shortcut_key = ? WHERE id = ?");
    bind_optional(update, 1, key);
    update.bind(2, item_id);
    update.exec();
    tx.commit();
}

// Returns the id of the category with exactly this name, creating it if needed. It opens no
// transaction: callers already hold one, so a new category and the item that needs it are
// committed together.
std::string LocalDB::_ensure_category(const std::string &name)
{
    SQLite::Statement find(*conn_, "SELECT id FROM categories WHERE name = ? LIMIT 1");
    find.bind(1, name);
    if (find.executeStep()) {
        return find.getColumn(0).getString();
    }
    const std::string id = new_uuid();
    SQLite::Statement insert(*conn_, "INSERT INTO categories (id, name, sort_order) VALUES (?, ?, 0)");
    insert.bind(1, id);
    insert.bind(2, name);
    insert.exec();
    return id;
}

// Price and rate are stored as decimal text, which keeps them exact. The item starts active,
// without photo or shortcut key, under a fresh id that is returned.
std::string LocalDB::add_local_item(const std::string &name, const Decimal &price,
    const std::string &category_name, const std::optional<Decimal> &gst_rate)
{
    auto tx = write_transaction();
    const std::string category_id = _ensure_category(category_name);
    const std::string id = new_uuid();
    SQLite::Statement insert(*conn_,
        "INSERT INTO items (id, category_id, name, price, is_active, gst_rate) VALUES (?, ?, ?, ?, 1, ?)");
    insert.bind(1, id);
    insert.bind(2, category_id);
    insert.bind(3, name);
    insert.bind(4, price.to_string());
    bind_optional(insert, 5, gst_rate ? std::optional(gst_rate->to_string()) : std::nullopt);
    insert.exec();
    tx.commit();
    return id;
}

// Besides the new values this sets is_active to 1, so editing a deleted item brings it back.
// Without a gst_rate the stored rate stays; set_item_gst_rate is the way to clear it.
void LocalDB::update_item(const std::string &item_id, const std::string &name, const Decimal &price,
    const std::string &category_name, const std::optional<Decimal> &gst_rate)
{
    auto tx = write_transaction();
    {
        // This test comes before _ensure_category so that an unknown id does not leave an unused
        // category behind.
        SQLite::Statement exists(*conn_, "SELECT 1 FROM items WHERE id = ?");
        exists.bind(1, item_id);
        if (!exists.executeStep()) {
            return;
        }
    }
    const std::string category_id = _ensure_category(category_name);
    SQLite::Statement update(*conn_,
        gst_rate ? "UPDATE items SET name = ?, price = ?, category_id = ?, is_active = 1, gst_rate = ? WHERE "
                   "id = ?"
                 : "UPDATE items SET name = ?, price = ?, category_id = ?, is_active = 1 WHERE id = ?");
    // The running index follows the statement chosen above: the item id is parameter 5 when a rate
    // is written and 4 when it is not.
    int index = 1;
    update.bind(index++, name);
    update.bind(index++, price.to_string());
    update.bind(index++, category_id);
    if (gst_rate) {
        update.bind(index++, gst_rate->to_string());
    }
    update.bind(index, item_id);
    update.exec();
    tx.commit();
}

// Unlike in update_item, an absent rate is written as well and replaces the stored one.
void LocalDB::set_item_gst_rate(const std::string &item_id, const std::optional<Decimal> &gst_rate)
{
    auto tx = write_transaction();
    SQLite::Statement update(*conn_, "UPDATE items SET gst_rate = ? WHERE id = ?");
    bind_optional(update, 1, gst_rate ? std::optional(gst_rate->to_string()) : std::nullopt);
    update.bind(2, item_id);
    update.exec();
    tx.commit();
}

// The row stays, so its name, price and rate can still be read by id.
void LocalDB::delete_item(const std::string &item_id)
{
    auto tx = write_transaction();
    SQLite::Statement update(*conn_, "UPDATE items SET is_active = 0 WHERE id = ?");
    update.bind(1, item_id);
    update.exec();
    tx.commit();
}

// Deleted items are returned too, so callers that care must look at is_active.
std::optional<ItemRow> LocalDB::get_item(const std::string &item_id) const
{
    SQLite::Statement stmt(*conn_, "SELECT * FROM items WHERE id = ?");
    stmt.bind(1, item_id);
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return read_item(stmt);
}

std::optional<ItemRow> LocalDB::find_item_by_name(const std::string &name) const
{
    // NOCASE folds A-Z only, the comparison the catalogue promises.
    SQLite::Statement stmt(
        *conn_, "SELECT * FROM items WHERE is_active = 1 AND name = ? COLLATE NOCASE LIMIT 1");
    // Only the argument is trimmed; a stored name with outer spaces would not match.
    stmt.bind(1, trim(name));
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return read_item(stmt);
}

// No id, an empty id and an id without a category all give an empty result.
std::optional<std::string> LocalDB::category_name(const std::optional<std::string> &category_id) const
{
    if (!category_id || category_id->empty()) {
        return std::nullopt;
    }
    SQLite::Statement stmt(*conn_, "SELECT name FROM categories WHERE id = ?");
    stmt.bind(1, *category_id);
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return stmt.getColumn(0).getString();
}

std::optional<Decimal> LocalDB::item_gst_rate(const std::optional<std::string> &item_id) const
{
    if (!item_id || item_id->empty()) {
        return std::nullopt;
    }
    const auto item = get_item(*item_id);
    Decimal rate;
    // An unknown item, a missing or empty rate and a text that is not a decimal all give an empty
    // result, which keeps "no rate known" apart from a stored rate of zero.
    if (!item || !item->gst_rate || item->gst_rate->empty() || !Decimal::try_parse(*item->gst_rate, rate)) {
        return std::nullopt;
    }
    return rate;
}

void LocalDB::seed_demo_menu_if_empty()
{
    auto tx = write_transaction();
    // Deleted items count as well, so a menu whose items were all removed by delete_item is not
    // seeded again.
    if (conn_->execAndGet("SELECT COUNT(*) FROM items").getInt64() > 0) {
        return;
    }
    SQLite::Statement add_category(*conn_, "INSERT INTO categories (id, name, sort_order) VALUES (?, ?, ?)");
    SQLite::Statement add_item(*conn_,
        "INSERT INTO items (id, category_id, name, price, item_code, is_active) VALUES (?, ?, ?, ?, ?, 1)");
    for (const auto &category : demo_menu()) {
        // One id per category, made outside the inner loop because all its items refer to it.
        const std::string category_id = new_uuid();
        add_category.bind(1, category_id);
        add_category.bind(2, category.name);
        add_category.bind(3, category.sort_order);
        add_category.exec();
        add_category.reset();
        for (const auto &item : category.items) {
            add_item.bind(1, new_uuid());
            add_item.bind(2, category_id);
            add_item.bind(3, item.name);
            add_item.bind(4, item.price);
            add_item.bind(5, item.code);
            add_item.exec();
            add_item.reset();
        }
    }
    tx.commit();
}

} // namespace brewnest
