/*
 * Runs the menu methods of LocalDB against the database that the StoreTest fixture supplies as db.
 * Tests write through the public calls and read back with get_item and the list methods; raw SQL
 * through db_conn sets up rows that those calls would not accept or could not name. Where a call
 * has to leave the data alone, table_rows is taken before and after and compared. Two kinds of
 * removal matter throughout: delete_item only makes a row inactive, so its key stays taken, while
 * a download drops local items altogether.
 */
#include "db/demo_menu.h"
#include "db/local_db.h"
#include "db_conn.h"

#include "core/errors.h"
#include "db_snapshot.h"
#include "store_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::StoreTest;
using brewnest::testing::table_rows;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Json = nlohmann::ordered_json;

// Keeps the order of the rows, so an ElementsAre on the result checks the sorting as well as the
// content.
std::vector<std::string> names_of(const std::vector<ItemRow> &items)
{
    std::vector<std::string> names;
    for (const auto &item : items) {
        names.push_back(item.name);
    }
    return names;
}

std::vector<std::string> keys_of(const std::vector<ItemRow> &items)
{
    std::vector<std::string> keys;
    for (const auto &item : items) {
        keys.push_back(item.shortcut_key.value_or("<none>"));
    }
    return keys;
}

// The prices come as a string and as numbers, the second category has no sort_order, and one item
// is inactive. The tests below depend on these differences, so change an entry only together with
// their expected values.
const Json DOWNLOAD = Json::parse(R"([
  {"id": "c-tea", "name": "Tea", "sort_order": 2, "items": [
    {"id": "x", "name": "MASALA TEA", "price": "15.00", "has_image": true},
    {"id": "y", "name": "GINGER TEA", "price": 22.5, "is_active": false}
  ]},
  {"id": "uncategorized", "name": "Other", "items": [
    {"id": "z", "name": "WATER", "price": 10}
  ]}
])");

} // namespace

class MenuStoreTest : public StoreTest {
protected:
    // An empty key leaves the item without one. The price is fixed at 10 because the callers look
    // only at names, keys and paths.
    std::string add(const std::string &name, const std::string &key = {})
    {
        const std::string id = db.add_local_item(name, Decimal::parse("10"));
        if (!key.empty()) {
            db.set_shortcut_key(id, key);
        }
        return id;
    }
};

TEST_F(MenuStoreTest, DownloadReplacesTheMenuAndKeepsLocalKeysAndRatesById)
{
    // Raw SQL is used because the row needs the id "x" of the downloaded item, and add_local_item
    // picks the id itself.
    brewnest::testing::db_conn(db).exec(
        "INSERT INTO items (id, name, price, item_code, shortcut_key, gst_rate) "
        "VALUES ('x', 'OLD TEA', '12', '7', '5', '18')");
    const std::string local = db.add_local_item("LOCAL SNACK", Decimal::parse("30"));

    db.upsert_menu(DOWNLOAD);

    // The local item is not in the download, so its row is gone and not merely inactive.
    EXPECT_FALSE(db.get_item(local));
    const auto x = db.get_item("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->name, "MASALA TEA");
    EXPECT_EQ(x->price, "15.00");
    EXPECT_EQ(x->category_id, "c-tea");
    // The download carries neither a key nor a rate for x, so both are carried over from the old
    // row with the same id. The item code is not: it was "7" and ends up empty.
    EXPECT_EQ(x->shortcut_key, "5");
    EXPECT_EQ(x->gst_rate, "18");
    EXPECT_EQ(x->item_code, std::nullopt);
    EXPECT_TRUE(x->is_active);
    const std::string photo_folder
        = QFileInfo(QString::fromStdString(db.path())).absolutePath().toStdString();
    // The path follows from has_image and the item id; the download itself contains no picture.
    // The folder next to the database file must exist afterwards.
    EXPECT_EQ(x->image_path, photo_folder + "/item_images/x.jpg");
    EXPECT_TRUE(QDir(QString::fromStdString(photo_folder + "/item_images")).exists());

    const auto y = db.get_item("y");
    ASSERT_TRUE(y);
    // The JSON number 22.5 is stored as the text "22.5" and 10 as "10", while the string "15.00"
    // above keeps its zeros.
    EXPECT_EQ(y->price, "22.5");
    EXPECT_FALSE(y->is_active);
    EXPECT_EQ(y->image_path, std::nullopt);
    EXPECT_EQ(db.get_item("z")->price, "10");

    const auto categories = db.list_categories();
    ASSERT_EQ(categories.size(), 2u);
    // Without a sort_order the category gets 0, so it comes before Tea with 2 although the
    // download lists it second.
    EXPECT_EQ(categories[0].id, "uncategorized");
    EXPECT_EQ(categories[0].sort_order, 0);
    EXPECT_EQ(categories[1].sort_order, 2);
}

TEST_F(MenuStoreTest, UncategorizedItemsAreListedOnlyUnderAllCategories)
{
    db.upsert_menu(DOWNLOAD);
    // The category id "uncategorized" becomes no category on the item, which is why filtering by
    // that id finds nothing although the category itself is listed.
    EXPECT_EQ(db.get_item("z")->category_id, std::nullopt);
    // GINGER TEA is missing because it is inactive. An empty filter string below means the same as
    // no filter.
    EXPECT_THAT(names_of(db.list_items()), ElementsAre("MASALA TEA", "WATER"));
    EXPECT_THAT(names_of(db.list_items(std::string())), ElementsAre("MASALA TEA", "WATER"));
    EXPECT_TRUE(db.list_items(std::string("uncategorized")).empty());
    EXPECT_THAT(names_of(db.list_items(std::string("c-tea"))), ElementsAre("MASALA TEA"));
}

TEST_F(MenuStoreTest, AFailedDownloadChangesNothing)
{
    // Demo rows and a local item with a key are put in first, so a menu that was cleared or half
    // replaced would show in the comparison.
    db.seed_demo_menu_if_empty();
    add("LOCAL", "3");
    const std::string before = table_rows(brewnest::testing::db_conn(db));
    // The faults are a repeated item id, a category without a name and an item without a price.
    // The nameless category follows a valid one, so it also shows that nothing of the valid part
    // is kept.
    const std::vector<Json> broken = {
        Json::parse(R"([{"id": "a", "name": "A", "items": [
            {"id": "i1", "name": "ONE", "price": "1"}, {"id": "i1", "name": "TWO", "price": "2"}]}])"),
        Json::parse(R"([{"id": "a", "name": "A", "items": [{"id": "i1", "name": "ONE", "price": "1"}]},
            {"id": "b", "items": []}])"),
        Json::parse(R"([{"id": "a", "name": "A", "items": [{"id": "i1", "name": "ONE"}]}])"),
    };
    for (const auto &menu : broken) {
        EXPECT_ANY_THROW(db.upsert_menu(menu)) << menu.dump();
        EXPECT_EQ(table_rows(brewnest::testing::db_conn(db)), before) << menu.dump();
    }
}

TEST_F(MenuStoreTest, PhotoPathsStayInsideThePhotoFolder)
{
    const std::string folder
        = QFileInfo(QString::fromStdString(db.path())).absolutePath().toStdString() + "/item_images/";
    // Letters, digits, "-" and "_" stay as they are, and other characters are percent-encoded.
    // "../../evil" therefore turns into a single file name without separators instead of climbing
    // out of the folder.
    EXPECT_EQ(db.item_image_path("3f1c-aa_9"), folder + "3f1c-aa_9.jpg");
    EXPECT_EQ(db.item_image_path("../../evil"), folder + "%2E%2E%2F%2E%2E%2Fevil.jpg");
    EXPECT_EQ(db.item_image_path("a\\b"), folder + "a%5Cb.jpg");

    const std::string id = add("TEA");
    db.set_item_image_path(id, folder + "x.jpg");
    EXPECT_EQ(db.get_item(id)->image_path, folder + "x.jpg");
    db.set_item_image_path(id, std::nullopt);
    EXPECT_EQ(db.get_item(id)->image_path, std::nullopt);
}

TEST(FavouriteKey, DigitsFromOneToNinetyNine)
{
    // Leading zeros do not count, so "07" is 7 and the long string is 42; neither its length nor a
    // number overflow may decide the answer. Signs, spaces and letters are refused, and nothing is
    // trimmed.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = { { std::nullopt, false },
        { "", false }, { "0", false }, { "100", false }, { "1a", false }, { "-3", false }, { " 1", false },
        { "1", true }, { "99", true }, { "07", true }, { "0000000000000000000000042", true } };
    for (const auto &[key, expected] : cases) {
        EXPECT_EQ(LocalDB::is_favourite_key(key), expected) << key.value_or("<none>");
    }
}

TEST_F(MenuStoreTest, NextFreeKeyCountsDeletedItemsAndCanLeaveOneItemOut)
{
    const std::string first = add("A", "1");
    add("B", "2");
    db.delete_item(add("C", "4"));
    // Keys 1, 2 and 4 are taken, the last by a deleted item, so 3 is the lowest free one. Leaving
    // out the first item releases its 1.
    EXPECT_EQ(db.next_free_shortcut_key(), "3");
    EXPECT_EQ(db.next_free_shortcut_key(first), "1");
    EXPECT_EQ(db.used_shortcut_keys(), (std::set<std::string> { "1", "2", "4" }));

    // The inserts go past set_shortcut_key, which would refuse 1, 2 and 4 as already held. With 1
    // to 99 all taken there is no key left to offer.
    for (int key = 1; key <= 99; ++key) {
        brewnest::testing::db_conn(db).exec("INSERT INTO items (id, name, price, shortcut_key) VALUES ('k"
            + std::to_string(key) + "', 'K', '1', '" + std::to_string(key) + "')");
    }
    EXPECT_EQ(db.next_free_shortcut_key(), std::nullopt);
}

TEST_F(MenuStoreTest, AKeyHeldByAnotherItemIsRefusedEvenWhenThatItemIsDeleted)
{
    const std::string holder = add("A", "4");
    db.delete_item(holder);
    const std::string other = add("B", "5");
    const std::string before = table_rows(brewnest::testing::db_conn(db));
    // A try block is used instead of EXPECT_THROW so that the message, which names the key, can be
    // checked too.
    try {
        db.set_shortcut_key(other, std::string("4"));
        FAIL() << "not refused";
    } catch (const UserError &error) {
        EXPECT_STREQ(error.what(), "Favourite key 4 is already in use");
    }
    EXPECT_EQ(table_rows(brewnest::testing::db_conn(db)), before);

    // Saving an item with the key it already holds is no conflict.
    db.set_shortcut_key(other, std::string("5")); // its own key
    db.set_shortcut_key(other, std::nullopt);
    EXPECT_EQ(db.get_item(other)->shortcut_key, std::nullopt);
    db.set_shortcut_key(other, std::string("6"));
    EXPECT_EQ(db.item_by_shortcut("6")->id, other);
    EXPECT_FALSE(db.item_by_shortcut("4")); // deleted
}

TEST_F(MenuStoreTest, FavouritesRankNumericKeysFirst)
{
    add("TEN", "10");
    add("TWO", "2");
    add("BEE", "B");
    db.delete_item(add("GONE", "1"));
    add("NONE");
    // Sorted as text, "10" would come before "2"; numeric keys are compared as numbers and "B"
    // follows them. The deleted item and the one without a key are left out.
    EXPECT_THAT(keys_of(db.list_favourite_items()), ElementsAre("2", "10", "B"));
}

TEST_F(MenuStoreTest, FindByNameIgnoresAsciiCaseAndDeletedItems)
{
    db.seed_demo_menu_if_empty();
    // The spaces around the name are ignored as well as its case.
    const auto lassi = db.find_item_by_name("  lassi ");
    ASSERT_TRUE(lassi);
    EXPECT_EQ(lassi->name, "LASSI");
    db.delete_item(lassi->id);
    EXPECT_FALSE(db.find_item_by_name("LASSI"));
    EXPECT_TRUE(db.get_item(lassi->id)); // still there, inactive
}

TEST_F(MenuStoreTest, LocalItemsKeepThePriceTextAndFindOrMakeTheirCategory)
{
    const std::string tea = db.add_local_item("CHAI", Decimal::parse("25"));
    const std::string cake
        = db.add_local_item("CAKE", Decimal::parse("25.50"), "Bakery", Decimal::parse("18"));
    const std::string bun = db.add_local_item("BUN", Decimal::parse("5"), "Bakery");
    EXPECT_EQ(db.get_item(tea)->price, "25");
    EXPECT_EQ(db.get_item(cake)->price, "25.50");
    EXPECT_EQ(db.get_item(cake)->gst_rate, "18");
    EXPECT_EQ(db.get_item(tea)->gst_rate, std::nullopt);
    // No category was given for CHAI, so it lands in "Tea". CAKE creates "Bakery" and BUN finds it
    // again, which makes two categories and not three.
    EXPECT_EQ(db.category_name(db.get_item(tea)->category_id), "Tea");
    EXPECT_EQ(db.get_item(cake)->category_id, db.get_item(bun)->category_id);
    EXPECT_EQ(db.list_categories().size(), 2u);
    EXPECT_EQ(db.category_name(std::string()), std::nullopt);
    EXPECT_EQ(db.category_name(std::string("nope")), std::nullopt);
}

TEST_F(MenuStoreTest, EditingBringsADeletedItemBackAndKeepsTheRateWhenNoneIsGiven)
{
    const std::string id = db.add_local_item("CHAI", Decimal::parse("25"), "Tea", Decimal::parse("5"));
    db.delete_item(id);
    // No rate is passed, so the stored 5 must survive the edit.
    db.update_item(id, "CHAI LARGE", Decimal::parse("30.00"), "Hot");
    const auto item = db.get_item(id);
    EXPECT_TRUE(item->is_active);
    EXPECT_EQ(item->name, "CHAI LARGE");
    EXPECT_EQ(item->price, "30.00");
    EXPECT_EQ(item->gst_rate, "5");
    EXPECT_EQ(db.category_name(item->category_id), "Hot");

    // Leaving out the rate in update_item keeps the old one, so clearing it takes this separate
    // call.
    db.set_item_gst_rate(id, std::nullopt);
    EXPECT_EQ(db.get_item(id)->gst_rate, std::nullopt);
    db.update_item(id, "CHAI LARGE", Decimal::parse("30.00"), "Hot", Decimal::parse("12.5"));
    EXPECT_EQ(db.get_item(id)->gst_rate, "12.5");

    const std::string before = table_rows(brewnest::testing::db_conn(db));
    // An unknown id is ignored without an error, and "New category" must not be created on the
    // way.
    db.update_item("unknown", "X", Decimal::parse("1"), "New category");
    db.delete_item("unknown");
    db.set_shortcut_key("unknown", std::string("9"));
    EXPECT_EQ(table_rows(brewnest::testing::db_conn(db)), before);
}

TEST_F(MenuStoreTest, DemoMenuIsSeededOnlyIntoADatabaseWithoutItemRows)
{
    db.seed_demo_menu_if_empty();
    // The second call has to do nothing; otherwise the counts below would double.
    db.seed_demo_menu_if_empty();
    const auto categories = db.list_categories();
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0].name, "Tea");
    EXPECT_EQ(categories[2].name, "Snacks");
    EXPECT_EQ(categories[2].sort_order, 2);
    EXPECT_THAT(names_of(db.list_items(categories[1].id)),
        ElementsAre("BADAMOO", "BUTTERMILK", "LASSI", "MILK ROOZ", "SARBATH"));
    const auto biscuit = db.find_item_by_name("BISCUIT");
    EXPECT_EQ(biscuit->price, "5");
    EXPECT_EQ(biscuit->item_code, "9");
    EXPECT_EQ(db.list_items().size(), 8u);

    // Once all items are deleted the list is empty but the rows remain, so seeding must not bring
    // the demo menu back.
    for (const auto &item : db.list_items()) {
        db.delete_item(item.id);
    }
    db.seed_demo_menu_if_empty();
    EXPECT_TRUE(db.list_items().empty());
    EXPECT_EQ(demo_menu().front().items.front().name, "SMALL TEA");
}
