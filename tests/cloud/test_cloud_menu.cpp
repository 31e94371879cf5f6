// tillowave-cloud: the shop menu, item photos and receipt settings.

#include "demo_cloud.h"
#include "golden.h"

#include <gmock/gmock.h>

#include <fstream>

namespace brewnest::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = ApiClient::Json;

// Each sample starts with its format's signature, followed by filler that is no real picture. The
// service accepts them below, so the tests need no image files.
const std::string JPEG_BYTES = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(2000, '\x11') + "\xFF\xD9";
const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, '\x22');

class CloudMenuTest : public DemoCloudTest {
protected:
    std::string write_file(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir.file(name);
        // Binary mode keeps the bytes unchanged on every platform. The temporary stream closes at
        // the end of the statement, so the file is complete when the path is returned, and a
        // second call with the same name replaces the content.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The result points into `menu`, so it is valid only as long as that object lives; nullptr
    // means no such item. `category` is written only on a match and otherwise keeps its old value.
    static const Json *find_item(const Json &menu, const std::string &id, std::string *category = nullptr)
    {
        for (const Json &c : menu["categories"])
            for (const Json &item : c["items"])
                if (item["id"] == id) {
                    if (category)
                        *category = c["id"];
                    return &item;
                }
        return nullptr;
    }

    static Json item_body(
        const std::string &id, const std::string &name, const std::string &price, const std::string &category)
    {
        Json body = { { "id", id }, { "name", name }, { "price", price }, { "category_name", category } };
        // An empty id leaves the member out altogether. Updates use this because their id travels
        // as a separate argument, and the "no id" refusal needs the member to be missing, not
        // empty.
        if (id.empty())
            body.erase("id");
        return body;
    }
};

TEST_F(CloudMenuTest, DemoMenuWithReceiptSettings)
{
    const Json menu = signed_in(DEMO_CASHIER)->fetch_menu(DEMO_SHOP);
    EXPECT_EQ(menu["shop_name"], "Demo Tea Shop");
    EXPECT_EQ(menu["receipt"]["receipt_template"], "gst_cgst_sgst");
    EXPECT_EQ(menu["receipt"]["gst_rate"], "5");
    std::vector<std::string> categories;
    // Keyed by name, so the count of 8 below means eight different item names across all
    // categories.
    std::map<std::string, std::string> prices;
    for (const Json &c : menu["categories"]) {
        categories.push_back(c["name"]);
        for (const Json &item : c["items"]) {
            // Prices travel as text, not as JSON numbers, which is why they are compared with "12"
            // and "5".
            prices[item["name"]] = item["price"];
            EXPECT_FALSE(item["has_image"].get<bool>());
        }
    }
    EXPECT_THAT(categories, ElementsAre("Tea", "Drinks", "Snacks"));
    EXPECT_EQ(prices.size(), 8u);
    EXPECT_EQ(prices["SMALL TEA"], "12");
    EXPECT_EQ(prices["BISCUIT"], "5");
}

TEST_F(CloudMenuTest, ItemsAddedChangedAndRemoved)
{
    auto manager = signed_in(DEMO_MANAGER);
    // The caller chooses the item's id, and the service keeps it: the same id finds the item in
    // the menu afterwards.
    const std::string id = "3f1c2b9e-0000-4000-8000-000000000001";
    manager->create_menu_item(DEMO_SHOP, item_body(id, "MASALA CHAI", "18.50", "Specials"));
    std::string category;
    Json menu = manager->fetch_menu(DEMO_SHOP);
    // The assertion has to come first, because the next line dereferences the pointer found for
    // the same id.
    ASSERT_NE(find_item(menu, id, &category), nullptr);
    // The price comes back as "18.50" with its trailing zero; a round trip through a
    // floating-point number would lose it.
    EXPECT_EQ((*find_item(menu, id))["price"], "18.50");
    // No demo category is called "Specials", so naming it in the item was enough to create it, at
    // the end of the list.
    EXPECT_EQ(menu["categories"].back()["name"], "Specials");

    // Without a category the item is listed under "uncategorized"; the empty category goes.
    manager->update_menu_item(DEMO_SHOP, id, item_body("", "MASALA CHAI", "20", ""));
    menu = manager->fetch_menu(DEMO_SHOP);
    ASSERT_NE(find_item(menu, id, &category), nullptr);
    EXPECT_EQ(category, "uncategorized");
    EXPECT_EQ((*find_item(menu, id))["price"], "20");
    for (const Json &c : menu["categories"])
        EXPECT_NE(c["name"], "Specials");

    EXPECT_EQ(manager->delete_menu_item(DEMO_SHOP, id)["deleted"], true);
    EXPECT_EQ(find_item(manager->fetch_menu(DEMO_SHOP), id), nullptr);
}

// Counters download the menu again only when its version moved: every change to what the menu
// answer holds moves it, reading it and refused changes do not.
TEST_F(CloudMenuTest, EveryMenuChangeMovesTheVersionOn)
{
    auto manager = signed_in(DEMO_MANAGER);
    auto cashier = signed_in(DEMO_CASHIER);
    const std::string jpeg = write_file("v.jpg", JPEG_BYTES);
    // Reading the version is itself a menu download. If reading moved the version, the "read only"
    // and "refused change" rows would fail.
    auto version = [&] { return cashier->fetch_menu(DEMO_SHOP)["version"].get<long long>(); };
    // The rows run in order and build on each other: v-1 is added, repriced, given a photo and
    // removed. The refused change comes after the removal, so it fails for an unknown item.
    const struct {
        const char *what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        { "item added",
            [&] { manager->create_menu_item(DEMO_SHOP, item_body("v-1", "LEMON TEA", "14", "Tea")); }, true },
        { "price changed",
            [&] {
                manager->update_menu_item(DEMO_SHOP, "v-1", Json { { "price", "15" } });
            },
            true },
        { "photo added", [&] { manager->upload_item_image(DEMO_SHOP, "v-1", jpeg); }, true },
        { "photo removed", [&] { manager->delete_item_image(DEMO_SHOP, "v-1"); }, true },
        { "receipt settings",
            [&] {
                // Receipt settings belong to the menu answer, so a changed rate must move the
                // version although no item changed.
                manager->update_receipt_settings(DEMO_SHOP, Json { { "gst_rate", "12" } });
            },
            true },
        { "item removed", [&] { manager->delete_menu_item(DEMO_SHOP, "v-1"); }, true },
        { "refused change",
            [&] { refusal([&] {
                      manager->update_menu_item(DEMO_SHOP, "v-1", Json { { "price", "1" } });
                  }); },
            false },
        { "read only", [&] { cashier->fetch_menu(DEMO_SHOP); }, false },
    };
    long long before = version();
    for (const auto &c : cases) {
        c.change();
        const long long after = version();
        // Only growth is required, not a step of exactly one, so a change may raise the version by
        // more.
        if (c.moves)
            EXPECT_GT(after, before) << c.what;
        else
            EXPECT_EQ(after, before) << c.what;
        // Each row is measured against the version left by the row before it, so a change that
        // fails to move it cannot hide behind an earlier one.
        before = after;
    }
}

TEST_F(CloudMenuTest, MenuRefusals)
{
    auto owner = signed_in(DEMO_OWNER);
    auto cashier = signed_in(DEMO_CASHIER);
    // The duplicate-id row needs this item to exist already, and so does the cashier's delete,
    // which would otherwise name an unknown item.
    owner->create_menu_item(DEMO_SHOP, item_body("item-1", "GINGER TEA", "15", "Tea"));
    // Rows sharing "item-2" rely on every earlier one being refused: had one been stored, the next
    // would get 409 for its id instead of 422. Each body has one fault, such as a price of "1.005"
    // with three decimals.
    const struct {
        const char *what;
        std::function<void()> call;
        long status;
    } cases[] = {
        { "same id twice", [&] { owner->create_menu_item(DEMO_SHOP, item_body("item-1", "X", "1", "")); },
            409 },
        { "negative price", [&] { owner->create_menu_item(DEMO_SHOP, item_body("item-2", "X", "-1", "")); },
            422 },
        { "price not a number",
            [&] { owner->create_menu_item(DEMO_SHOP, item_body("item-2", "X", "abc", "")); }, 422 },
        { "no id", [&] { owner->create_menu_item(DEMO_SHOP, item_body("", "X", "1", "")); }, 422 },
        { "price in exponent form",
            [&] { owner->create_menu_item(DEMO_SHOP, item_body("item-2", "X", "1e999999", "")); }, 422 },
        { "price with three places",
            [&] { owner->create_menu_item(DEMO_SHOP, item_body("item-2", "X", "1.005", "")); }, 422 },
        { "drawer kick in a name",
            [&] {
                // The length 8 is given because the text holds a NUL, at which a plain literal
                // would end. The literal is split because "d" is a hex digit and would otherwise
                // be read as part of \x19.
                owner->create_menu_item(DEMO_SHOP,
                    item_body("item-2",
                        std::string("TEA\x1bp\0\x19"
                                    "d",
                            8),
                        "1", ""));
            },
            422 },
        { "cut in a category",
            [&] {
                // Seven characters including a NUL, again with an explicit length. Here the item's
                // name is valid, so the category alone must cause the refusal.
                owner->create_menu_item(
                    DEMO_SHOP, item_body("item-2", "TEA", "1", std::string("Tea\x1dV\0X", 7)));
            },
            422 },
        { "id with a slash", [&] { owner->create_menu_item(DEMO_SHOP, item_body("../x", "X", "1", "")); },
            422 },
        { "unknown item", [&] { owner->update_menu_item(DEMO_SHOP, "nope", item_body("", "X", "1", "")); },
            404 },
        { "cashier adds", [&] { cashier->create_menu_item(DEMO_SHOP, item_body("item-3", "X", "1", "")); },
            403 },
        { "cashier deletes", [&] { cashier->delete_menu_item(DEMO_SHOP, "item-1"); }, 403 },
        { "other shop", [&] { owner->fetch_menu("NOSHOP"); }, 403 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.call), c.status) << c.what;
}

TEST_F(CloudMenuTest, PhotosByTheirBytes)
{
    auto manager = signed_in(DEMO_MANAGER);
    auto cashier = signed_in(DEMO_CASHIER);
    manager->create_menu_item(DEMO_SHOP, item_body("photo-item", "SAMOSA", "10", "Snacks"));

    manager->upload_item_image(DEMO_SHOP, "photo-item", write_file("photo-item.jpg", JPEG_BYTES));
    // The menu is a temporary that lives until the end of the full expression, so the pointer from
    // find_item may be used here but must not be stored.
    EXPECT_TRUE((*find_item(cashier->fetch_menu(DEMO_SHOP), "photo-item"))["has_image"].get<bool>());
    cashier->download_item_image(DEMO_SHOP, "photo-item", dir.file("down/photo.jpg"));
    EXPECT_EQ(read_file(dir.file("down/photo.jpg")), JPEG_BYTES);

    // A PNG replaces it; the old file is not served any more.
    manager->upload_item_image(DEMO_SHOP, "photo-item", write_file("photo.png", PNG_BYTES));
    // Downloads onto the same .jpg path as before: the earlier file is replaced, and its content
    // is now PNG whatever the name says.
    cashier->download_item_image(DEMO_SHOP, "photo-item", dir.file("down/photo.jpg"));
    EXPECT_EQ(read_file(dir.file("down/photo.jpg")), PNG_BYTES);

    // All three are written as bad.jpg, so the name always promises a JPEG and only the bytes
    // decide. The last one begins with valid JPEG bytes and exceeds 2 MiB, so it must get 413 for
    // its size and not 415 for its type.
    const struct {
        const char *what;
        std::string bytes;
        long status;
    } refused[] = {
        { "text dressed as a photo", "GIF89a not a jpeg", 415 },
        { "empty file", "", 415 },
        { "over the size limit", JPEG_BYTES + std::string(2 * 1024 * 1024, 'x'), 413 },
    };
    for (const auto &r : refused) {
        const std::string path = write_file("bad.jpg", r.bytes);
        EXPECT_EQ(refusal([&] { manager->upload_item_image(DEMO_SHOP, "photo-item", path); }), r.status)
            << r.what;
    }
    // photo.png is still there from the replacement above and was accepted then, so this refusal
    // is due to the cashier's role and the next one to the unknown item.
    EXPECT_EQ(
        refusal([&] { cashier->upload_item_image(DEMO_SHOP, "photo-item", dir.file("photo.png")); }), 403);
    EXPECT_EQ(refusal([&] { manager->upload_item_image(DEMO_SHOP, "nope", dir.file("photo.png")); }), 404);

    manager->delete_item_image(DEMO_SHOP, "photo-item");
    manager->delete_item_image(DEMO_SHOP, "photo-item"); // nothing left to delete is no error
    EXPECT_FALSE((*find_item(cashier->fetch_menu(DEMO_SHOP), "photo-item"))["has_image"].get<bool>());
    // With the photo gone the download answers 404, although the item itself is still on the menu.
    EXPECT_EQ(
        refusal([&] { cashier->download_item_image(DEMO_SHOP, "photo-item", dir.file("down/x.jpg")); }), 404);
}

TEST_F(CloudMenuTest, ReceiptSettingsOnBothPaths)
{
    auto manager = signed_in(DEMO_MANAGER);
    // Chosen to show the normalising: the blanks around the address are dropped, the lower-case
    // gstin comes back in capitals, and null is kept as null.
    const Json body = { { "receipt_template", "gst_igst" }, { "address", " 12 MG Road " },
        { "receipt_phone", nullptr }, { "gstin", "29abcde1234f1z5" }, { "gst_rate", "12.5" } };
    const Json stored = manager->update_receipt_settings(DEMO_SHOP, body);
    // The answer holds the full set of settings, not just the members sent: the three UPI members
    // appear with their unset values, null, null and false.
    EXPECT_EQ(stored,
        Json::parse(R"({"receipt_template": "gst_igst", "address": "12 MG Road", "receipt_phone": null,
                                      "gstin": "29ABCDE1234F1Z5", "gst_rate": "12.5", "upi_vpa": null,
                                      "upi_payee_name": null, "upi_qr_every_bill": false})"));
    EXPECT_EQ(manager->get_receipt_settings(DEMO_SHOP), stored);
    // A cashier gets the same settings inside the menu, which is the only path open to that role;
    // the direct request is refused at the end of this test.
    EXPECT_EQ(signed_in(DEMO_CASHIER)->fetch_menu(DEMO_SHOP)["receipt"], stored);

    // Members left out keep their values.
    EXPECT_EQ(
        manager->update_receipt_settings(DEMO_SHOP, Json { { "gst_rate", 5 } })["address"], "12 MG Road");

    // Every row holds a single bad member, so the 422 can be traced to it. The numbers cover both
    // limits of form and range: "1e999999" is refused as text in exponent form, 101 for exceeding
    // 100.
    const struct {
        const char *what;
        Json body;
    } invalid[] = {
        { "unknown template", { { "receipt_template", "fancy" } } },
        { "rate not a number", { { "gst_rate", "five" } } },
        { "rate in exponent form", { { "gst_rate", "1e999999" } } },
        { "rate above 100", { { "gst_rate", 101 } } },
        { "phone with a control",
            { { "receipt_phone",
                "98\x1b"
                "p" } } },
        { "address not text", { { "address", 12 } } },
        { "not a upi id", { { "upi_vpa", "chai corner" } } },
        { "upi id without a handle", { { "upi_vpa", "chai@" } } },
        { "payee with a control", { { "upi_payee_name", "Chai\x1b" } } },
        { "every-bill flag as text", { { "upi_qr_every_bill", "yes" } } },
    };
    for (const auto &c : invalid) {
        try {
            manager->update_receipt_settings(DEMO_SHOP, c.body);
            ADD_FAILURE() << c.what;
        } catch (const ApiError &error) {
            EXPECT_EQ(error.status(), 422) << c.what;
            // Validation messages carry the location of the bad member, which starts with "body",
            // so this tells them apart from a refusal with a plain text.
            EXPECT_THAT(error.what(), HasSubstr("body")) << c.what;
        }
    }
    EXPECT_EQ(refusal([&] { signed_in(DEMO_CASHIER)->get_receipt_settings(DEMO_SHOP); }), 403);
}

TEST_F(CloudMenuTest, UpiSettingsAreStoredReturnedAndReachTheCashiersMenu)
{
    auto owner = signed_in(DEMO_OWNER);
    // Blanks around both texts are to be dropped, while the blanks and the "&" inside the payee
    // name must survive unchanged.
    const Json stored = owner->update_receipt_settings(DEMO_SHOP,
        Json { { "upi_vpa", " chai.corner@okaxis " }, { "upi_payee_name", " Chai & Snacks " },
            { "upi_qr_every_bill", true } });
    EXPECT_EQ(stored["upi_vpa"], "chai.corner@okaxis");
    EXPECT_EQ(stored["upi_payee_name"], "Chai & Snacks");
    EXPECT_EQ(stored["upi_qr_every_bill"], true);
    EXPECT_EQ(stored["receipt_template"], "gst_cgst_sgst") << "members left out keep their values";
    // Compares the whole object, so the owner's answer and the cashier's menu cannot differ in any
    // setting.
    EXPECT_EQ(signed_in(DEMO_CASHIER)->fetch_menu(DEMO_SHOP)["receipt"], stored);

    // A body of an older POS, without the UPI members, leaves them as they are.
    const Json older = owner->update_receipt_settings(DEMO_SHOP, Json { { "address", "Station Road" } });
    EXPECT_EQ(older["upi_vpa"], "chai.corner@okaxis");
    EXPECT_EQ(older["upi_qr_every_bill"], true);

    // Empty text and null both clear a text setting, which then reads as null. The flag has no
    // unset state, so null turns it to false. This differs from leaving a member out, which
    // changes nothing.
    const Json cleared = owner->update_receipt_settings(DEMO_SHOP,
        Json { { "upi_vpa", "" }, { "upi_payee_name", nullptr }, { "upi_qr_every_bill", nullptr } });
    EXPECT_EQ(cleared["upi_vpa"], nullptr);
    EXPECT_EQ(cleared["upi_payee_name"], nullptr);
    EXPECT_EQ(cleared["upi_qr_every_bill"], false);
}

} // namespace
} // namespace brewnest::testing
