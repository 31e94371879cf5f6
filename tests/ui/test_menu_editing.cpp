// Menu editing: one item with a photo against tillowave-cloud, the service refusing or down,
// a workbook import with new and existing items and a refused row, the item dialog, and the
// actions' guards, file names and messages.

#include "admin_fixture.h"
#include "demo_cloud.h"
#include "modal_answers.h"
#include "session_login.h"
#include "test_http_server.h"

#include "db/local_db.h"
#include "services/menu_import.h"
#include "ui/admin/add_item_dialog.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/menu_actions.h"
#include "ui/billing/item_grid.h"
#include "workflows/menu_edits.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Json = nlohmann::ordered_json;

// Writes a 120 by 80 picture and returns its path; the suffix of the name selects the format.
// EXPECT_TRUE is used because the ASSERT_ macros return without a value, which a function
// returning a string cannot do.
std::string picture(const TempDir &dir, const char *name)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const std::string path = dir.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
}

// Searches the menu category by category; a category without an "items" member is skipped. The
// pointer returned points into the menu passed in, so it goes stale when the caller fetches a new
// menu into that variable. Null means that the menu does not list the item.
const Json *cloud_item(const Json &menu, const std::string &id)
{
    for (const Json &category : menu.at("categories")) {
        const auto items = category.find("items");
        if (items == category.end())
            continue;
        for (const Json &item : *items)
            if (item.at("id") == id)
                return &item;
    }
    return nullptr;
}

// The photo members keep their defaults; tests that need a new photo or a removal set them
// afterwards.
ItemValues typed(const char *category, const char *name, const char *price)
{
    ItemValues values;
    values.category = category;
    values.name = name;
    values.price = price;
    return values;
}

TEST(ItemValues, NameAndPriceChecks)
{
    // A null refusal marks accepted values. Zero is a valid price, -3 is not. 1E+2 equals 100 but
    // is refused for its form, 1000000000000 has 13 digits before the point and 12.005 has three
    // after it. Text, an empty field, Infinity and 1e999999 are turned down as not being a number.
    const struct {
        const char *name;
        const char *price;
        const char *refusal;
    } cases[] = {
        { "Tea", "12.5", nullptr },
        { "Tea", "0", nullptr },
        { "Tea", "-3", "Price must not be negative" },
        { "Tea", "1e999999", "Price must be a number" },
        { "Tea", "1E+2", "Price must be a plain decimal number such as 12.50" },
        { "Tea", "1000000000000", "Price must have at most 12 digits before the point" },
        { "Tea", "12.005", "Price must have at most 2 decimal places" },
        { "TEA\x1bp", "12", "Item and category names must not contain control characters" },
        { "", "12", "Enter item name" },
        { "Tea", "abc", "Price must be a number" },
        { "Tea", "", "Price must be a number" },
        { "Tea", "Infinity", "Price must be a number" },
    };
    for (const auto &c : cases) {
        const auto refusal = check_item_values(typed("Tea", c.name, c.price));
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal) << c.name << "/" << c.price;
        } else {
            ASSERT_TRUE(refusal) << c.name << "/" << c.price;
            EXPECT_EQ(refusal->title, QStringLiteral("Invalid"));
            EXPECT_EQ(refusal->text, QString::fromUtf8(c.refusal));
        }
    }
}

// Pairs the service from DemoCloudTest with a local database under the fixture's directory, so an
// edit can be checked on both sides.
class MenuCloudTest : public DemoCloudTest {
protected:
    LocalDB db { dir.file("pos/data/brewnest.db") };
};

TEST_F(MenuCloudTest, AddEditAndDeleteAnItemWithAPhoto)
{
    const auto owner = signed_in(DEMO_OWNER);
    ItemValues values = typed("Snacks", "Onion Pakoda", "12.5");
    values.image_source = picture(dir, "pakoda.png");
    // One call covers both the service and the local database. saved tells whether the item itself
    // was stored, while warning can be set even when it was, as the broken photo further down
    // shows.
    ItemEditOutcome outcome = add_menu_item(db, *owner, DEMO_SHOP, values);
    ASSERT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.warning);
    EXPECT_EQ(outcome.status, QStringLiteral("Added: Onion Pakoda"));
    const auto item = db.find_item_by_name("onion pakoda");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->price, "12.5") << "stored as typed";
    EXPECT_EQ(db.category_name(item->category_id), "Snacks");
    EXPECT_EQ(item->image_path, db.item_image_path(item->id));
    // The 120 by 80 source comes back as a 320 by 320 square, so the stored file is a prepared
    // copy and not the picked one.
    EXPECT_EQ(QImage(QString::fromStdString(*item->image_path)).size(), QSize(320, 320));
    Json menu = owner->fetch_menu(DEMO_SHOP);
    const Json *remote = cloud_item(menu, item->id);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ((*remote)["price"], "12.5");
    EXPECT_TRUE((*remote)["has_image"].get<bool>());

    // Edit: the category left empty keeps the old one; the photo goes on both sides.
    ItemValues edit = typed("", "Onion Pakoda (6)", "30");
    edit.image_cleared = true;
    outcome = edit_menu_item(db, *owner, DEMO_SHOP, *item, edit);
    ASSERT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.warning);
    EXPECT_EQ(outcome.status, QStringLiteral("Updated: Onion Pakoda (6)"));
    const auto edited = db.get_item(item->id);
    EXPECT_EQ(edited->name, "Onion Pakoda (6)");
    EXPECT_EQ(edited->price, "30");
    EXPECT_EQ(db.category_name(edited->category_id), "Snacks");
    EXPECT_FALSE(edited->image_path);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(db.item_image_path(item->id))));
    menu = owner->fetch_menu(DEMO_SHOP);
    // The old pointer went stale when menu was assigned, so the item is looked up again.
    remote = cloud_item(menu, item->id);
    ASSERT_NE(remote, nullptr);
    // Read with a default, so an absent member counts as no photo.
    EXPECT_FALSE(remote->value("has_image", false));

    // A picture that cannot be read keeps the edit and names the photo.
    ItemValues broken = typed("Snacks", "Onion Pakoda (6)", "30");
    broken.image_source = dir.file("not-a-picture.png");
    // Creates an empty file, which exists but holds no picture. The temporary QFile closes it at
    // the end of the statement.
    QFile(QString::fromStdString(*broken.image_source)).open(QIODevice::WriteOnly);
    outcome = edit_menu_item(db, *owner, DEMO_SHOP, *edited, broken);
    EXPECT_TRUE(outcome.saved);
    ASSERT_TRUE(outcome.warning);
    EXPECT_EQ(outcome.warning->title, QStringLiteral("Image not saved"));
    EXPECT_EQ(outcome.warning->text,
        QStringLiteral(
            "Item details were saved but the image could not be updated:\nCould not read image file"));

    outcome = delete_menu_item(db, *owner, DEMO_SHOP, item->id, edited->name);
    ASSERT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.status, QStringLiteral("Deleted: Onion Pakoda (6)"));
    // Deleting keeps the local row and marks it inactive, while the service's menu no longer lists
    // the item.
    EXPECT_FALSE(db.get_item(item->id)->is_active);
    menu = owner->fetch_menu(DEMO_SHOP);
    EXPECT_EQ(cloud_item(menu, item->id), nullptr);
}

TEST_F(MenuCloudTest, RefusalsLeaveTheLocalMenuAsItWas)
{
    const auto cashier = signed_in(DEMO_CASHIER); // the service refuses a cashier's menu changes
    ItemEditOutcome outcome = add_menu_item(db, *cashier, DEMO_SHOP, typed("Tea", "Lemon Tea", "15"));
    EXPECT_FALSE(outcome.saved);
    ASSERT_TRUE(outcome.warning);
    EXPECT_EQ(outcome.warning->title, QStringLiteral("Save failed"));
    EXPECT_EQ(
        outcome.warning->text, QStringLiteral("Could not save item to server:\nNot allowed for your role"))
        << "the service's own words, not the HTTP status and body";
    EXPECT_FALSE(db.find_item_by_name("Lemon Tea"));

    const std::string id = db.add_local_item("Ginger Tea", Decimal::parse("22"), "Tea");
    RefusingPort down;
    const ApiClient offline(down.base_url(), std::string("tok"));
    outcome
        = edit_menu_item(db, offline, DEMO_SHOP, *db.get_item(id), typed("Snacks", "Ginger Tea XL", "40"));
    EXPECT_FALSE(outcome.saved);
    EXPECT_THAT(outcome.warning->text.toStdString(), StartsWith("Could not save changes to server:\n"));
    // A failed call to the service leaves name and price alone. Had the local row been written
    // first and left so, it would now read Ginger Tea XL at 40.
    EXPECT_EQ(db.get_item(id)->name, "Ginger Tea");
    EXPECT_EQ(db.get_item(id)->price, "22");

    outcome = delete_menu_item(db, offline, DEMO_SHOP, id, "Ginger Tea");
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.warning->title, QStringLiteral("Delete failed"));
    EXPECT_THAT(outcome.warning->text.toStdString(), StartsWith("Could not delete item on server:\n"));
    EXPECT_TRUE(db.get_item(id)->is_active);
}

// File dialogs answered by the test.
class ScriptedMenuActions : public MenuActions {
public:
    using MenuActions::MenuActions;
    // Returned by the overrides below in place of a user's choice; asked records the title,
    // proposed name and filter that the dialog would have shown.
    QString open_name;
    QString save_name;
    QStringList asked;

protected:
    QString _open_file_name(const QString &title, const QString &filter) override
    {
        asked << title + QLatin1Char('|') + filter;
        return open_name;
    }
    QString _save_file_name(const QString &title, const QString &proposed, const QString &filter) override
    {
        asked << title + QLatin1Char('|') + proposed + QLatin1Char('|') + filter;
        return save_name;
    }
};

// The members are built in the order declared, which matters: session needs db, and actions needs
// db, session and window. The counters and statuses show whether an action announced a change.
// Tests start signed in as a manager of shop S1, with a service that accepts new items.
class MenuActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sign_in(session, server, "manager", "S1");
        server.answer("POST", "/api/v1/shops/S1/menu/items", ScriptedAnswer::json(200, "{}"));
        QObject::connect(
            actions, &MenuActions::status_changed, [this](const QString &text) { statuses << text; });
        QObject::connect(actions, &MenuActions::categories_changed, [this] { ++category_reloads; });
        QObject::connect(actions, &MenuActions::items_changed, [this] { ++item_reloads; });
    }
    TempDir dir;
    LocalDB db { dir.file("pos/data/brewnest.db") };
    TestHttpServer server;
    Session session { db };
    QWidget window;
    ScriptedMenuActions *actions = new ScriptedMenuActions(db, session, &window);
    ModalAnswers answers;
    QStringList statuses;
    int category_reloads = 0;
    int item_reloads = 0;
};

TEST_F(MenuActionsTest, ImportsNewAndExistingItemsAndCountsTheRefusedRow)
{
    // Starts at 20 with a GST rate of 18, both of which the sheet has to replace.
    const std::string masala
        = db.add_local_item("Masala Tea", Decimal::parse("20"), "Tea", Decimal::parse("18"));
    // With a GST template chosen the summary leaves out the hint to choose one, which the next
    // test expects.
    db.set_setting("receipt_template", "gst_cgst_sgst");
    server.answer("PATCH", "/api/v1/shops/S1/menu/items/" + masala, ScriptedAnswer::json(200, "{}"));
    // Takes over this route from SetUp(): Bad Bun is refused and the other new item accepted.
    server.handle("POST", "/api/v1/shops/S1/menu/items", [](const RecordedRequest &request) {
        if (Json::parse(request.body)["name"] == "Bad Bun")
            return ScriptedAnswer::json(422, R"({"detail": "name not allowed"})");
        return ScriptedAnswer::json(200, "{}");
    });
    const std::string workbook = dir.file("menu.xlsx");
    // The first row matches Masala Tea apart from case and counts as an update, Samosa is added,
    // and Bad Bun fails at the service. No Price has no price, so it becomes a sheet warning and
    // is not counted as failed. It is the fourth item below a header in row 1, hence row 5.
    write_menu_export(workbook,
        {
            { "MASALA TEA", "Tea", Decimal::parse("22"), std::string("5"), std::nullopt },
            { "Samosa", "Snacks", Decimal::parse("15"), std::string("5"), std::nullopt },
            { "Bad Bun", "Snacks", Decimal::parse("30"), std::string("12"), std::nullopt },
            { "No Price", "Snacks", std::nullopt, std::nullopt, std::nullopt },
        });
    actions->open_name = QString::fromStdString(workbook);
    answers.box();
    actions->import_menu_excel();

    EXPECT_EQ(actions->asked, QStringList({ QStringLiteral("Upload menu Excel|Excel files (*.xlsx)") }));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Menu import"));
    const std::string summary = answers.seen()[0].text.toStdString();
    // The rates listed include 12.00%, found just in the Bad Bun row, so they come from the sheet
    // and not from the rows that succeeded.
    EXPECT_THAT(summary,
        StartsWith("Imported: 1 added, 1 updated, 1 failed.\n"
                   "Per-item GST % saved from Excel (default: 5.00%).\nRates: 12.00%, 5.00%."));
    EXPECT_THAT(summary, HasSubstr("\n\nSheet warnings:\nRow 5 (No Price): "));
    EXPECT_THAT(summary, HasSubstr("\n\nFailed rows:\nBad Bun: name not allowed"))
        << "the service's own words";
    EXPECT_EQ(statuses, QStringList({ QStringLiteral("Menu import \u2014 1 added, 1 updated") }));
    EXPECT_EQ(category_reloads, 1);

    // The existing item kept its id under the sheet's spelling; its PATCH carried the row.
    const auto updated = db.find_item_by_name("masala tea");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->id, masala);
    EXPECT_EQ(updated->name, "MASALA TEA");
    EXPECT_EQ(updated->price, "22.00");
    EXPECT_EQ(updated->gst_rate, "5.00");
    // The rate is absent from the request: the new GST rate is kept in the local database, while
    // name, price and category go to the service.
    EXPECT_EQ(Json::parse(server.requests_to("/api/v1/shops/S1/menu/items/" + masala).at(0).body),
        Json::parse(R"({"name": "MASALA TEA", "price": "22.00", "category_name": "Tea"})"));
    EXPECT_TRUE(db.find_item_by_name("Samosa"));
    EXPECT_FALSE(db.find_item_by_name("Bad Bun")) << "a refused new row leaves no active item";
    EXPECT_EQ(db.list_items().size(), 2u);
    EXPECT_EQ(db.get_setting("gst_rate", ""), "5.00");
}

TEST_F(MenuActionsTest, ImportWithTheSimpleTemplateSaysToChooseAGstTemplate)
{
    const std::string workbook = dir.file("menu.xlsx");
    // The generated template contains three sample items, which gives the 3 added. This test
    // stores no receipt template, so the import runs under the simple one and the summary has to
    // give the hint.
    write_menu_template(workbook);
    actions->open_name = QString::fromStdString(workbook);
    answers.box();
    actions->import_menu_excel();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_THAT(answers.seen()[0].text.toStdString(),
        StartsWith("Imported: 3 added, 0 updated, 0 failed.\nGST % saved from Excel (default: 5.00%).\n"
                   "To print GST on bills, go to Admin \u2192 Receipt settings and choose a GST "
                   "template.\n\nSheet warnings:\n"));
}

TEST_F(MenuActionsTest, UnreadableAndEmptyWorkbooksAreRefused)
{
    // Each case writes its file with make and gives the start of the expected text. In the last
    // one the sheet has a row but none that can be used: it follows the header, so it is row 2,
    // and its warning is shown as the reason for the failure.
    const struct {
        const char *what;
        std::function<void(const std::string &)> make;
        const char *text;
    } cases[] = {
        { "not a workbook",
            [](const std::string &path) {
                QFile file(QString::fromStdString(path));
                file.open(QIODevice::WriteOnly);
                file.write("plain text");
            },
            "Could not read Excel file:\n" },
        { "header only", [](const std::string &path) { write_menu_export(path, {}); },
            "No menu rows found in the sheet." },
        { "only bad rows",
            [](const std::string &path) {
                write_menu_export(path, { { "", "Tea", Decimal::parse("5"), std::nullopt, std::nullopt } });
            },
            "Row 2: item name is required." },
    };
    for (const auto &c : cases) {
        const std::string path = dir.file(std::string(c.what) + ".xlsx");
        c.make(path);
        actions->open_name = QString::fromStdString(path);
        // The boxes seen add up from case to case, so the list is emptied to leave just this one.
        answers.clear();
        answers.box();
        actions->import_menu_excel();
        ASSERT_EQ(answers.seen().size(), 1u) << c.what;
        EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Import failed")) << c.what;
        EXPECT_THAT(answers.seen()[0].text.toStdString(), StartsWith(c.text)) << c.what;
    }
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(MenuActionsTest, ExportAndTemplateGetTheXlsxSuffix)
{
    db.add_local_item("Masala Tea", Decimal::parse("20"), "Tea", Decimal::parse("5"));
    db.add_local_item("Samosa", Decimal::parse("15"), "Snacks");
    // No suffix is given, so .xlsx must be appended; the upper-case .XLSX further down counts as a
    // suffix and stays as it is.
    actions->save_name = QString::fromStdString(dir.file("exported"));
    answers.box();
    actions->export_menu_excel();
    EXPECT_EQ(
        actions->asked.last(), QStringLiteral("Export menu Excel|TilloWave_menu.xlsx|Excel files (*.xlsx)"));
    const QString exported = QString::fromStdString(dir.file("exported.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(exported));
    EXPECT_EQ(answers.seen().back().text, QStringLiteral("Saved:\n") + exported);
    EXPECT_EQ(statuses.last(), QStringLiteral("Exported 2 menu items"));
    EXPECT_EQ(parse_menu_workbook(exported.toStdString()).rows.size(), 2u);

    // The template, asked for from the Admin page, needs no session at all.
    AdminPage page;
    ItemGrid grid(db, session);
    // Connects the requests of the page and the grid to the actions, so a click on the page's
    // button reaches them.
    actions->take_requests_from(page, grid);
    session.logout();
    actions->save_name = QString::fromStdString(dir.file("blank.XLSX"));
    answers.box();
    QTest::mouseClick(button_with_text(page, QStringLiteral("Download template")), Qt::LeftButton);
    EXPECT_EQ(actions->asked.last(),
        QStringLiteral("Save menu Excel template|TilloWave_menu_template.xlsx|Excel files (*.xlsx)"));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.file("blank.XLSX"))));
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Template saved"));
    EXPECT_THAT(answers.seen().back().text.toStdString(),
        HasSubstr("blank.XLSX\n\nPhotos (permanent method):\n1. Create an 'images' folder"));
}

TEST_F(MenuActionsTest, GuardsAskForASessionAndAnOwnerOrManager)
{
    session.logout();
    actions->add_item();
    actions->import_menu_excel();
    // Signed out, the actions stop before a box of their own and before a file is asked for.
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_TRUE(actions->asked.isEmpty());

    sign_in(session, server, "cashier", "S1");
    // A cashier is signed in now, so the refusal is about the role, and each action has its own
    // notice.
    const struct {
        std::function<void()> run;
        const char *notice;
    } cases[] = {
        { [&] { actions->add_item(); }, "Only owner or manager can add menu items." },
        { [&] { actions->import_menu_excel(); }, "Only owner or manager can import the menu." },
        { [&] { actions->export_menu_excel(); }, "Only owner or manager can export the menu." },
    };
    for (const auto &c : cases) {
        answers.clear();
        answers.box();
        c.run();
        ASSERT_EQ(answers.seen().size(), 1u) << c.notice;
        EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Admin only"));
        EXPECT_EQ(answers.seen()[0].text, QString::fromUtf8(c.notice));
    }
    answers.clear();
    const std::string id = db.add_local_item("Masala Tea", Decimal::parse("20"), "Tea");
    actions->edit_item(id);
    actions->delete_menu_item(id, "Masala Tea");
    EXPECT_TRUE(answers.seen().empty()) << "edit and delete stop without a notice";
    EXPECT_TRUE(actions->asked.isEmpty());
}

TEST_F(MenuActionsTest, AddThroughTheDialogPreselectsTheShownCategory)
{
    db.add_local_item("Cold Coffee", Decimal::parse("40"), "Drinks");
    QString preselected;
    // Registered before add_item(), which does not return until the dialog is closed. The category
    // is read before anything is typed, so it shows the preselection itself.
    answers.dialog<AddItemDialog>([&](AddItemDialog &dialog) {
        preselected = QString::fromStdString(dialog.values().category);
        child<QLineEdit>(dialog, "itemName")->setText(QStringLiteral("  Iced Tea "));
        child<QLineEdit>(dialog, "itemPrice")->setText(QStringLiteral("35"));
    });
    actions->add_item(std::string("Drinks"));
    EXPECT_EQ(preselected, QStringLiteral("Drinks"));
    EXPECT_EQ(statuses, QStringList({ QStringLiteral("Added: Iced Tea") }));
    EXPECT_EQ(category_reloads, 1);
    const auto posted = server.requests_to("/api/v1/shops/S1/menu/items");
    ASSERT_EQ(posted.size(), 1u);
    const Json body = Json::parse(posted[0].body);
    // The new item's id is sent along with the request, so both sides know the item by the same
    // one.
    EXPECT_EQ(body["id"], db.find_item_by_name("Iced Tea")->id);
    // Comparing the whole body also catches extra members; the id is taken from the body because
    // it was checked just above.
    EXPECT_EQ(body,
        Json({ { "id", body["id"] }, { "name", "Iced Tea" }, { "price", "35" },
            { "category_name", "Drinks" } }));

    // Delete asks first; No changes nothing.
    answers.box(QMessageBox::No);
    actions->delete_menu_item(db.find_item_by_name("Iced Tea")->id, "Iced Tea");
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Delete item"));
    EXPECT_EQ(answers.seen().back().text,
        QStringLiteral(
            "Delete \u201cIced Tea\u201d from the menu?\n(It will no longer appear for billing.)"));
    EXPECT_TRUE(db.find_item_by_name("Iced Tea"));
    EXPECT_EQ(item_reloads, 0);
}

// Enter in the name or price field does not accept a half-typed item; OK does.
TEST(AddItemDialogKeys, EnterInAFieldDoesNotAcceptTheDialog)
{
    AddItemDialog dialog({ "Tea" });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // In a QDialog, an Enter that the field does not consume clicks the default button, so the key
    // is tried in each of the three fields.
    for (const char *name : { "itemName", "itemPrice", "itemCategory" }) {
        auto *field = dialog.findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(field, nullptr) << name;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << name;
    }
    // A rejected dialog gives 0 as well, which is why the loop also checks that the dialog is
    // still visible.
    EXPECT_EQ(dialog.result(), 0);
    // Push buttons inside a QDialog are autoDefault from the start, so each has to have it
    // switched off, or Enter would press one of them.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    dialog.findChild<QPushButton *>(QStringLiteral("itemOk"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AddItemDialogEntries, CategoriesAreTrimmedFoldedAndCompleted)
{
    // " tea " is trimmed, TEA and juice repeat earlier entries in another case and are dropped, as
    // is the empty one. The first spelling stays. Tea is then already present, so Snacks is the
    // one standard category to be added.
    EXPECT_EQ(dialog_category_entries({ " tea ", "Juice", "TEA", "", "juice" }),
        (std::vector<QString> { QStringLiteral("tea"), QStringLiteral("Juice"), QStringLiteral("Snacks") }));
    // With nothing to start from, both standard categories are offered.
    EXPECT_EQ(dialog_category_entries({}),
        (std::vector<QString> { QStringLiteral("Tea"), QStringLiteral("Snacks") }));
}

TEST(AddItemDialogPhoto, PreviewFollowsTheChosenAndRemovedPhoto)
{
    TempDir dir;
    const std::string existing = picture(dir, "old.png");
    // Opened as for an edit: title, name, price, category and the path of the present photo. The
    // category is passed with blanks around it and must still match Snacks.
    AddItemDialog dialog({ "Tea", "Snacks", "Drinks" }, QStringLiteral("Edit Menu Item"),
        QStringLiteral("Chai"), QStringLiteral("20"), std::string(" Snacks "), existing);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Menu Item"));
    EXPECT_EQ(dialog.values().category, "Snacks");
    auto *preview = child<QLabel>(dialog, "itemPreview");
    // The label holds either a picture or the text "No image", so empty text means that a picture
    // is shown.
    EXPECT_TRUE(preview->text().isEmpty());
    EXPECT_LE(preview->pixmap().width(), 68);

    QTest::mouseClick(child<QPushButton>(dialog, "itemRemoveImage"), Qt::LeftButton);
    EXPECT_EQ(preview->text(), QStringLiteral("No image"));
    EXPECT_TRUE(dialog.values().image_cleared);

    const QString chosen = QString::fromStdString(picture(dir, "new.png"));
    ModalAnswers answers;
    // Runs when the file picker opens, while the click below is still blocked in it.
    answers.then([&](QWidget *window) {
        // The picker as a user works it: the path typed into its file name field, then Enter.
        auto *name = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (qobject_cast<QFileDialog *>(window) == nullptr || name == nullptr) {
            ADD_FAILURE() << "no file dialog";
            // The picker has to be closed on this path too, or its loop would keep the click from
            // returning and hang the test.
            qobject_cast<QDialog *>(window)->reject();
            return;
        }
        name->setFocus();
        QTest::keyClicks(name, chosen);
        QTest::keyClick(name, Qt::Key_Return);
        if (window->isVisible()) {
            ADD_FAILURE() << "Enter did not open the typed file";
            qobject_cast<QDialog *>(window)->reject();
        }
    });
    QTest::mouseClick(child<QPushButton>(dialog, "itemChooseImage"), Qt::LeftButton);
    ASSERT_TRUE(answers.idle());
    EXPECT_TRUE(preview->text().isEmpty());
    EXPECT_FALSE(dialog.values().image_cleared) << "a new photo cancels the removal";
    EXPECT_EQ(dialog.values().image_source, dir.file("new.png"));

    // Opened for a new item: no categories, name or photo are given, and the price starts at 20.
    AddItemDialog fresh({});
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("Add Menu Item"));
    EXPECT_EQ(child<QLineEdit>(fresh, "itemPrice")->text(), QStringLiteral("20"));
    EXPECT_EQ(child<QLabel>(fresh, "itemPreview")->text(), QStringLiteral("No image"));
    EXPECT_EQ(child<QComboBox>(fresh, "itemCategory")->maxVisibleItems(), 4);
}

} // namespace
} // namespace brewnest::testing
