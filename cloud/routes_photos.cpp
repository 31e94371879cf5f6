// Item photos: stored as files under the data folder, named by the service, never by the client.

#include "core/ids.h"
#include "exchange.h"
#include "menu_version.h"

#include "sql.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace brewnest::cloud {

namespace {

// Keeps one picture per menu item: the bytes in a file, the file's name and type in the item's
// row. An upload checks permission, size and content, writes a new file, points the row at it and
// then deletes the file the row named before. A deletion clears the row first and removes the file
// afterwards, while a download goes from the row to the file. Files are deleted after the row has
// stopped naming them, so a failed write does not cost the item its current picture.
const std::string PHOTO = "/api/v1/shops/([^/]+)/menu/items/([^/]+)/image";

// The picture type by its first bytes; empty for anything but JPEG and PNG.
std::string picture_type(const std::string &bytes)
{
    static const std::string JPEG = "\xFF\xD8\xFF";
    static const std::string PNG = "\x89PNG\r\n\x1a\n";
    // compare() cuts the range to the string's length, so content shorter than a signature, even
    // empty content, compares unequal instead of throwing.
    if (bytes.compare(0, JPEG.size(), JPEG) == 0)
        return "image/jpeg";
    if (bytes.compare(0, PNG.size(), PNG) == 0)
        return "image/png";
    return {};
}

void write_whole(const std::filesystem::path &path, const std::string &bytes)
{
    // The temporary name lies in the same folder as the final one, and the rename comes last, so
    // the final name appears only once the content is complete.
    const std::filesystem::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes out the buffered bytes, so a failed write shows up here and not after
        // the rename. The block then closes the file before it is renamed.
        if (!out.flush())
            throw std::runtime_error("cannot write photo file");
    }
    std::filesystem::rename(part, path);
}

void remove_file(const CloudStore &store, const std::optional<std::string> &name)
{
    // With an error code, a failed or repeated delete does not throw, so a leftover file cannot
    // turn a finished database change into an error.
    std::error_code ignored;
    if (name)
        std::filesystem::remove(store.photo_dir() / *name, ignored);
}

// Replaces the item's photo columns; returns the file they named before. 404 for an unknown item.
std::optional<std::string> set_photo(Database &db, const std::string &shop_id, const std::string &item_id,
    const std::optional<std::string> &file, const std::optional<std::string> &type)
{
    Rows q = query(db, "SELECT photo_file FROM items WHERE shop_id = ? AND id = ?", shop_id, item_id);
    if (!q.executeStep())
        throw Refusal(404, "Item not found");
    std::optional<std::string> before;
    if (!q.getColumn(0).isNull())
        before = q.getColumn(0).getString();
    execute(db, "UPDATE items SET photo_file = ?, photo_type = ? WHERE shop_id = ? AND id = ?", file, type,
        shop_id, item_id);
    menu_changed(db, shop_id);
    return before;
}

void upload_photo(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string item_id = ex.param(2);
    ex.require(shop_id, Permission::MenuWrite);
    if (!ex.req.has_file("file"))
        throw Refusal(422,
            json::array(
                { { { "type", "missing" }, { "loc", { "body", "file" } }, { "msg", "Field required" } } }));
    const httplib::MultipartFormData part = ex.req.get_file_value("file");
    if (part.content.size() > MAX_PHOTO_BYTES)
        throw Refusal(413, "Photo too large");
    const std::string type = picture_type(part.content);
    if (type.empty())
        throw Refusal(415, "Photo must be a JPEG or PNG image");

    // A fresh name for each upload leaves the current picture untouched until the row has moved on
    // to the new one.
    const std::string file = new_uuid() + (type == "image/png" ? ".png" : ".jpg");
    write_whole(ex.store.photo_dir() / file, part.content);
    try {
        // The write runs first, as the argument, and hands back the old file name; an item that
        // had no photo yields none, and nothing is removed.
        remove_file(ex.store,
            ex.store.write([&](Database &db) { return set_photo(db, shop_id, item_id, file, type); }));
    } catch (...) {
        // When the write fails, for example on an unknown item, no row names the new file, so it
        // is removed before the error travels on.
        remove_file(ex.store, file);
        throw;
    }
    ex.reply(200, { { "id", item_id }, { "has_image", true }, { "content_type", type } });
}

void download_photo(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string item_id = ex.param(2);
    ex.require(shop_id, Permission::MenuRead);
    const auto photo = ex.store.read([&](Database &db) -> std::pair<std::string, std::string> {
        Rows q = query(
            db, "SELECT photo_file, photo_type FROM items WHERE shop_id = ? AND id = ?", shop_id, item_id);
        if (!q.executeStep())
            throw Refusal(404, "Item not found");
        if (q.getColumn(0).isNull())
            throw Refusal(404, "This item has no photo");
        return { q.getColumn(0).getString(), q.getColumn(1).getString() };
    });
    std::ifstream in(ex.store.photo_dir() / photo.first, std::ios::binary);
    // The row was read a moment earlier, so a replacement or deletion in between may have removed
    // the file. That case gets the same 404 as an item without a photo.
    if (!in)
        throw Refusal(404, "This item has no photo");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ex.res.status = 200;
    ex.res.set_content(bytes.str(), photo.second.c_str());
}

void delete_photo(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string item_id = ex.param(2);
    ex.require(shop_id, Permission::MenuWrite);
    remove_file(ex.store, ex.store.write([&](Database &db) {
        return set_photo(db, shop_id, item_id, std::nullopt, std::nullopt);
    }));
    ex.reply(200, { { "id", item_id }, { "has_image", false } });
}

} // namespace

void add_photo_routes(Router &router)
{
    router.put(PHOTO, upload_photo);
    router.get(PHOTO, download_photo);
    router.del(PHOTO, delete_photo);
}

} // namespace brewnest::cloud
