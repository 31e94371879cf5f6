// Item photos between the service and this PC: after a menu download, and for one edited item.

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/sync.h"

#include "core/errors.h"
#include "golden.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;
using testing::RecordedRequest;
using testing::ScriptedAnswer;
using testing::TempDir;
using testing::TestHttpServer;

// Used both to script answers and to check the recorded paths, so the two cannot drift apart.
std::string image_url(const std::string &item_id)
{
    return "/api/v1/shops/s1/menu/items/" + item_id + "/image";
}

// QFile does not create folders, so the target's folder must exist already. The destructor closes
// the file, so the bytes can be read as soon as this returns. A failed ASSERT leaves only this
// helper, not the calling test.
void write_file(const std::string &path, const std::string &bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

bool exists(const std::string &path)
{
    return QFile::exists(QString::fromStdString(path));
}

class ImagesTest : public ::testing::Test {
protected:
    // No such item and an item without a photo both give nullopt; the EXPECT tells them apart by
    // failing the test for the first.
    std::optional<std::string> stored_path(const std::string &item_id)
    {
        const auto item = store.get_item(item_id);
        EXPECT_TRUE(item.has_value());
        return item ? item->image_path : std::nullopt;
    }

    // Comes first so that the folder exists before the store opens its file in it and goes only
    // after the store is closed.
    TempDir dir;
    LocalDB store { dir.file("data/brewnest.db") };
    TestHttpServer server;
    ApiClient client { server.base_url(), std::string("tok") };
};

TEST_F(ImagesTest, MenuDownloadPointsItemsAtTheirPhotos)
{
    // One item for each case: a file on disk with the flag, a file without it, neither, a photo to
    // fetch, and a photo the service refuses. The second category has no "items" at all and must
    // not raise an error.
    const Json menu = Json::parse(R"({
        "shop_name": "Chai Point",
        "categories": [
            {"id": "c1", "name": "Tea", "items": [
                {"id": "on-disk", "name": "Masala Chai", "price": "20", "has_image": true},
                {"id": "on-disk-no-flag", "name": "Ginger Chai", "price": "25", "has_image": false},
                {"id": "plain", "name": "Lemon Tea", "price": "15"},
                {"id": "fetched", "name": "Kulhad Chai", "price": "30", "has_image": true},
                {"id": "refused", "name": "Iced Tea", "price": "40", "has_image": true}
            ]},
            {"id": "c2", "name": "Snacks"}
        ]})");
    write_file(store.item_image_path("on-disk"), "local photo");
    write_file(store.item_image_path("on-disk-no-flag"), "another local photo");
    // The json helper only supplies status and body here; the content type is replaced to make it
    // a picture.
    ScriptedAnswer jpeg = ScriptedAnswer::json(200, "downloaded photo");
    jpeg.content_type = "image/jpeg";
    server.answer("GET", image_url("fetched"), jpeg);
    server.answer("GET", image_url("refused"), ScriptedAnswer::json(404, R"({"detail": "No image"})"));
    // The items must be in the store first, because the photo step sets paths on existing items.
    store.upsert_menu(menu.at("categories"));

    ASSERT_NO_THROW(sync_menu_images(client, store, "s1", menu));

    EXPECT_EQ(stored_path("on-disk"), store.item_image_path("on-disk"));
    EXPECT_EQ(testing::read_file(store.item_image_path("on-disk")), "local photo");
    // A file on this PC wins over the service's has_image being false.
    EXPECT_EQ(stored_path("on-disk-no-flag"), store.item_image_path("on-disk-no-flag"));
    EXPECT_EQ(stored_path("plain"), std::nullopt);
    EXPECT_EQ(stored_path("fetched"), store.item_image_path("fetched"));
    EXPECT_EQ(testing::read_file(store.item_image_path("fetched")), "downloaded photo");
    // A failed download is silent: the item keeps the path the menu gave it, without a file.
    EXPECT_EQ(stored_path("refused"), store.item_image_path("refused"));
    EXPECT_FALSE(exists(store.item_image_path("refused")));

    std::vector<std::string> fetched;
    for (const RecordedRequest &request : server.requests())
        fetched.push_back(request.path);
    // Only flagged items without a local file cause a request, in menu order: "on-disk" is not
    // fetched again and "plain" is not asked for.
    EXPECT_EQ(fetched, (std::vector<std::string> { image_url("fetched"), image_url("refused") }));
}

TEST_F(ImagesTest, MenuWithoutCategoriesOrItemsFetchesNothing)
{
    // No "categories" key, an empty list, and a category without "items": each counts as nothing
    // to fetch, not as an error.
    for (const char *menu :
        { R"({})", R"({"categories": []})", R"({"categories": [{"id": "c", "name": "Tea"}]})" })
        EXPECT_NO_THROW(sync_menu_images(client, store, "s1", Json::parse(menu))) << menu;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ImagesTest, DownloadMenuStoresNameReceiptMenuAndPhotosInOrder)
{
    // The answer has no shop_name, and the name stored is the one passed to download_menu. Rate
    // and price come as JSON numbers and are kept as text: 12 becomes "12" and 20 becomes "20".
    server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(200, R"({
        "receipt": {"receipt_template": "gst_cgst_sgst", "gst_rate": 12},
        "categories": [{"id": "c1", "name": "Tea", "items": [
            {"id": "i1", "name": "Masala Chai", "price": 20, "has_image": true}]}]})"));
    ScriptedAnswer jpeg = ScriptedAnswer::json(200, "photo");
    jpeg.content_type = "image/jpeg";
    server.answer("GET", image_url("i1"), jpeg);

    download_menu(client, store, "s1", "Tea Shop");
    EXPECT_EQ(store.get_setting("shop_name"), "Tea Shop");
    EXPECT_EQ(store.get_setting("receipt_template"), "gst_cgst_sgst");
    EXPECT_EQ(store.get_setting("gst_rate"), "12");
    const auto item = store.get_item("i1");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->price, "20");
    // Photos come after the menu because the path is set on an item that the menu has just
    // created.
    EXPECT_EQ(item->image_path, store.item_image_path("i1"));
    EXPECT_TRUE(exists(store.item_image_path("i1")));

    // A refused download changes nothing locally.
    server.answer("GET", "/api/v1/shops/s1/menu", ScriptedAnswer::json(503, "{}"));
    // The service's refusal arrives as ApiError, whereas a menu that arrives but breaks a rule
    // raises UserError, as the next test shows.
    EXPECT_THROW(download_menu(client, store, "s1", "Other"), ApiError);
    EXPECT_EQ(store.get_setting("shop_name"), "Tea Shop");
    EXPECT_TRUE(store.get_item("i1").has_value());
}

// One bad member anywhere refuses the whole download before anything changes: the shop name, the
// receipt settings, the menu and its photo paths all stay as they were, and the refusal says why.
TEST_F(ImagesTest, BadMenuMemberKeepsTheOldMenuWhole)
{
    // Both items start with has_image true and so with a photo path, which gives the comparison
    // below something to lose.
    store.upsert_menu(Json::parse(R"([{"id": "c1", "name": "Tea", "items": [
        {"id": "a", "name": "Masala Chai", "price": "20", "has_image": true},
        {"id": "b", "name": "Ginger Chai", "price": "25", "has_image": true}]}])"));
    store.set_setting("shop_name", "Chai Point");
    store.set_setting("gst_rate", "5");
    const auto before = store.list_items(std::nullopt);

    // Each member is pasted as raw JSON after item b's id and name. Where it repeats a key, as
    // "name": 7 does, the parser keeps the later value. 1e20 has 21 digits before the point, over
    // the limit of 12.
    const struct {
        const char *member;
        const char *why;
    } cases[] = {
        { R"("has_image": null, "price": "1e999999")", "price must be a plain decimal number" },
        { R"("price": "25", "has_image": 1)", "has_image must be true or false" },
        { R"("price": "25", "has_image": "yes")", "has_image must be true or false" },
        { R"("price": "25", "is_active": 0)", "is_active must be true or false" },
        { R"("price": "NaN")", "price must be a plain decimal number" },
        { R"("price": 1e20)", "price must have at most 12 digits before the point" },
        { R"("price": "12.345")", "price must have at most 2 decimal places" },
        { R"("price": "-1")", "price must not be negative" },
        { R"("price": null)", "has no price" },
        { R"("price": "20", "name": 7)", "has no name" },
        { R"("price": "20", "id": {})", "has no id" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        // Item a is valid but differs from the stored one (price 21, no photo), and so do the shop
        // name and the rate. Anything applied before the fault in item b is found would show up
        // below. The added brackets close item, items, category, categories and menu.
        server.answer("GET", "/api/v1/shops/s1/menu",
            ScriptedAnswer::json(200,
                std::string(R"({"shop_name": "Other", "receipt": {"gst_rate": "18"},
                "categories": [{"id": "c1", "name": "Tea", "items": [
                    {"id": "a", "name": "Masala Chai", "price": "21", "has_image": false},
                    {"id": "b", "name": "Ginger Chai", )")
                    + c.member + "}]}]}"));
        try {
            download_menu(client, store, "s1", "Tea Shop");
            ADD_FAILURE() << "menu applied";
        } catch (const UserError &error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
            // Positions in the message count from 1: item b is at index 1 of the category at index
            // 0.
            EXPECT_NE(std::string(error.what()).find("item 2 of category 1 (Tea)"), std::string::npos);
        }
        EXPECT_EQ(store.get_setting("shop_name"), "Chai Point");
        EXPECT_EQ(store.get_setting("gst_rate"), "5");
        const auto after = store.list_items(std::nullopt);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            // Item a must still cost 20 and not the 21 offered, although nothing was wrong with
            // it.
            EXPECT_EQ(after[i].price, before[i].price);
            EXPECT_EQ(after[i].image_path, before[i].image_path);
        }
    }

    // The shop's GST rate from the service follows the rate rule too.
    for (const char *rate : { R"("1e999999")", "101", R"("-5")" }) {
        server.answer("GET", "/api/v1/shops/s1/menu",
            ScriptedAnswer::json(
                200, std::string(R"({"receipt": {"gst_rate": )") + rate + "}, \"categories\": []}"));
        EXPECT_THROW(download_menu(client, store, "s1", "Tea Shop"), UserError) << rate;
        // The answer's category list is valid but empty; an unchanged item count shows that it was
        // not applied before the rate was refused.
        EXPECT_EQ(store.list_items(std::nullopt).size(), before.size());
        EXPECT_EQ(store.get_setting("gst_rate"), "5");
    }
    // upsert_menu reads by the same rule on its own.
    EXPECT_THROW(store.upsert_menu(Json::parse(R"([{"id": "c1", "name": "Tea", "items": [
        {"id": "x", "name": "X", "price": "20", "has_image": 1}]}])")),
        UserError);
    EXPECT_EQ(store.list_items(std::nullopt).size(), before.size());
}

class ItemImageTest : public ImagesTest {
protected:
    // Runs after the fixture's members are built, so the store and the server can be used. If the
    // ASSERT fails, the test body is skipped.
    void SetUp() override
    {
        store.upsert_menu(Json::parse(R"([{"id": "c1", "name": "Tea", "items": [
            {"id": "i1", "name": "Masala Chai", "price": "20"}]}])"));
        dest = store.item_image_path("i1");
        source = dir.file("picked.png");
        // Neither square nor of the final size, so that the preparation has something to change.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        ASSERT_TRUE(picture.save(QString::fromStdString(source), "PNG"));
        // Both requests succeed unless a test scripts another answer for the same path.
        server.answer("PUT", image_url("i1"), ScriptedAnswer::json(200, "{}"));
        server.answer("DELETE", image_url("i1"), ScriptedAnswer::json(200, "{}"));
    }

    std::string dest;
    std::string source;
    // Has the service's address but no token, which is the second way of being signed out.
    ApiClient signed_out { server.base_url() };
};

TEST_F(ItemImageTest, NewPictureIsPreparedStoredAndUploaded)
{
    EXPECT_EQ(apply_item_image(&client, "s1", store, "i1", source), dest);
    // The 64 x 48 picture comes out as a 320 x 320 square.
    EXPECT_EQ(QImage(QString::fromStdString(dest)).size(), QSize(320, 320));
    EXPECT_EQ(stored_path("i1"), dest);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "PUT");
    ASSERT_EQ(sent[0].parts.size(), 1u);
    // The prepared file is uploaded, not the picked one, so the service and this PC hold the same
    // bytes.
    EXPECT_EQ(sent[0].parts[0].content, testing::read_file(dest));

    // A refused upload is silent: the photo stays on this PC.
    server.answer("PUT", image_url("i1"), ScriptedAnswer::json(500, "{}"));
    EXPECT_EQ(apply_item_image(&client, "s1", store, "i1", source), dest);
    EXPECT_EQ(stored_path("i1"), dest);
}

TEST_F(ItemImageTest, SignedOutChangesStayLocal)
{
    // No client at all and a client without a token must act alike. Each round ends with the photo
    // cleared, so the second starts from the same state as the first.
    const ApiClient *const signed_out_clients[] = { nullptr, &signed_out };
    for (const ApiClient *none : signed_out_clients) {
        EXPECT_EQ(apply_item_image(none, "s1", store, "i1", source), dest);
        EXPECT_TRUE(exists(dest));
        // The last argument asks for clearing: the file and the stored path go, and nullopt
        // reports that no photo is left.
        EXPECT_EQ(apply_item_image(none, "s1", store, "i1", source, true), std::nullopt);
        EXPECT_FALSE(exists(dest));
        EXPECT_EQ(stored_path("i1"), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ItemImageTest, ClearingWinsAndDeletesAtTheService)
{
    // Without a client the photo is stored and nothing is sent, so the DELETE below is the only
    // request recorded.
    apply_item_image(nullptr, "s1", store, "i1", source);
    // A new picture is passed along with the clear flag, and the flag wins: no PUT is sent.
    EXPECT_EQ(apply_item_image(&client, "s1", store, "i1", source, true), std::nullopt);
    EXPECT_FALSE(exists(dest));
    EXPECT_EQ(stored_path("i1"), std::nullopt);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "DELETE");
}

TEST_F(ItemImageTest, RefusedDeletionRaisesAfterTheFileIsGone)
{
    apply_item_image(nullptr, "s1", store, "i1", source);
    server.answer("DELETE", image_url("i1"), ScriptedAnswer::json(403, "owners only"));
    try {
        // Unlike a refused upload, which is silent, a refused deletion reaches the caller.
        apply_item_image(&client, "s1", store, "i1", std::nullopt, true);
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_STREQ(error.what(), "HTTP 403: owners only");
    }
    EXPECT_FALSE(exists(dest));
    // The file is removed before the request and the path is cleared only after it succeeds, so
    // the refusal leaves the path in place.
    EXPECT_EQ(stored_path("i1"), dest);
}

TEST_F(ItemImageTest, UnreadablePictureIsRefused)
{
    const std::string broken = dir.file("broken.jpg");
    write_file(broken, "not a picture");
    // No file is needed behind this path; it only has to come through the failed attempts
    // unchanged.
    store.set_item_image_path("i1", "/old/photo.jpg");
    // A file that is no picture and a file that does not exist give the same message.
    for (const std::string &picture : { broken, dir.file("missing.png") }) {
        try {
            apply_item_image(&client, "s1", store, "i1", picture);
            ADD_FAILURE() << "no error for " << picture;
        } catch (const UserError &error) {
            EXPECT_STREQ(error.what(), "Could not read image file");
        }
        EXPECT_EQ(stored_path("i1"), "/old/photo.jpg");
    }
    // The client is signed in, so the lack of requests shows that the picture is checked before
    // anything is sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ItemImageTest, NothingChangedReportsWhatIsThere)
{
    // Without a picture or the clear flag the call only reports: here there is neither a path nor
    // a file.
    EXPECT_EQ(apply_item_image(&client, "s1", store, "i1"), std::nullopt);
    store.set_item_image_path("i1", "/elsewhere/photo.jpg"); // not checked on disk
    EXPECT_EQ(apply_item_image(&client, "s1", store, "i1"), "/elsewhere/photo.jpg");
    write_file(dest, "photo");
    // An empty string counts as no picture chosen. The file now at the item's usual place wins
    // over the stored path, which is corrected to it.
    EXPECT_EQ(apply_item_image(&client, "s1", store, "i1", std::string()), dest);
    EXPECT_EQ(stored_path("i1"), dest);
    // An unknown item without a file gives nullopt and not an error.
    EXPECT_EQ(apply_item_image(&client, "s1", store, "unknown"), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace brewnest
