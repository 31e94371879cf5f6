// The Admin page's staff panel and frame: role rules for owners and managers against
// tillowave-cloud, the requests and refusals against a scripted loopback server, the refresh
// gap and the navigation breakpoint.

#include "admin_fixture.h"
#include "demo_cloud.h"
#include "manual_clock.h"
#include "modal_answers.h"
#include "test_http_server.h"

#include "db/local_db.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/admin_staff_panel.h"
#include "workflows/staff_rules.h"

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace brewnest::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Matches the kvValue label exactly, so surrounding blanks or another case would not match. A null
// return is a real answer here: tests use it to show that an account is not listed. Look the row
// up again after an action that changes the list instead of keeping the pointer.
QFrame *row_of(const QWidget &page, const QString &name)
{
    for (QFrame *row : staff_rows(page))
        if (child<QLabel>(*row, "kvValue")->text() == name)
            return row;
    return nullptr;
}

// Only fills the fields; the caller still clicks Add staff. The role must be one the current actor
// is offered, since findData gives -1 for a missing one and the combo would be left with no
// selection.
void fill_add_form(const QWidget &page, const QString &name, const QString &password, const QString &role)
{
    child<QLineEdit>(page, "staffName")->setText(name);
    child<QLineEdit>(page, "staffPassword")->setText(password);
    auto *combo = child<QComboBox>(page, "staffRole");
    combo->setCurrentIndex(combo->findData(role));
}

// The active count the staff panel shows over its list.
QString staff_count_shown(const QWidget &page)
{
    // The search starts at the staff panel, not the page, so a pageSub label elsewhere on the page
    // cannot be picked up instead.
    return child<QLabel>(*page.findChild<AdminStaffPanel *>(), "pageSub")->text();
}

// Hands the client over to shared ownership, the form in which the tests pass it to bind. The
// unique_ptr is empty afterwards.
std::shared_ptr<ApiClient> shared(std::unique_ptr<ApiClient> api)
{
    return std::shared_ptr<ApiClient>(std::move(api));
}

TEST(StaffRules, RolesReadOnThePage)
{
    // Case is ignored and a prefix up to the dot is dropped, so "Role.OWNER" gives owner, while
    // "owner." has nothing after its dot and falls back. A missing, empty or unknown role becomes
    // cashier, the role with the fewest rights.
    const struct {
        std::optional<std::string> role;
        const char *page_role;
    } cases[] = {
        { std::nullopt, "cashier" },
        { "", "cashier" },
        { "Manager", "manager" },
        { "OWNER", "owner" },
        { "Role.OWNER", "owner" },
        { "superadmin", "cashier" },
        { "boss", "cashier" },
        { "owner.", "cashier" },
    };
    // The function gets the optional itself; value_or only names the failing case in the message.
    for (const auto &c : cases)
        EXPECT_EQ(normalize_staff_role(c.role), c.page_role) << c.role.value_or("none");

    // ElementsAre also fixes the order. Cashier must stay first because the add form goes back to
    // index 0 after a successful add. A superadmin is offered the owner's choices although the
    // same word is shown as cashier in a row.
    EXPECT_THAT(offered_staff_roles("owner"), ElementsAre("cashier", "manager", "owner"));
    EXPECT_THAT(offered_staff_roles("superadmin"), ElementsAre("cashier", "manager", "owner"));
    EXPECT_THAT(offered_staff_roles("manager"), ElementsAre("cashier"));

    // The password " a b" has four characters only if its leading blank counts, so passwords must
    // not be trimmed before the length check.
    EXPECT_TRUE(valid_new_staff(QStringLiteral("ravi"), QStringLiteral(" a b")));
    EXPECT_FALSE(valid_new_staff(QStringLiteral("ravi"), QStringLiteral("abc")));
    EXPECT_FALSE(valid_new_staff(QString(), QStringLiteral("abcd")));
    // Characters, not bytes: four Tamil letters are enough.
    EXPECT_TRUE(valid_new_staff(QStringLiteral("ravi"), QStringLiteral("\u0B85\u0B86\u0B87\u0B88")));
    // Empty means "leave the password as it is" when editing, whereas a new account needs one.
    // Anything typed must still reach four characters.
    EXPECT_TRUE(valid_changed_password(QString()));
    EXPECT_FALSE(valid_changed_password(QStringLiteral("abc")));
}

class AdminStaffCloudTest : public DemoCloudTest {
protected:
    // The directory comes from the base fixture, which is constructed before this member, so the
    // path can be used in the initializer.
    LocalDB db { dir.file("pos/brewnest.db") };
    ModalAnswers answers;
};

TEST_F(AdminStaffCloudTest, OwnerGivesAnyRoleAndEditsAndRemovesStaff)
{
    // The client is a real sign-in to the demo cloud, so the adds, edits and deletes below are
    // decided by the service and not by scripted answers.
    const auto api = shared(signed_in(DEMO_OWNER));
    AdminPage page;
    page.set_actor_role("Owner");
    page.bind(api, DEMO_SHOP, &db);

    EXPECT_EQ(combo_data(*child<QComboBox>(page, "staffRole")),
        QStringList({ QStringLiteral("cashier"), QStringLiteral("manager"), QStringLiteral("owner") }));
    ASSERT_EQ(staff_rows(page).size(), 3);
    // Two buttons per row are Edit and Delete. This test stores no SETTING_USERNAME, the setting
    // that takes Delete off the user's own row, so the owner's row has both as well.
    for (QFrame *row : staff_rows(page))
        EXPECT_EQ(row->findChildren<QPushButton *>(QStringLiteral("ghostBtn")).size(), 2);
    EXPECT_THAT(label_texts(page, "kvValue").toStdString(), HasSubstr("3 active"));

    // The blanks around the name are deliberate: the message and the new row must both show it
    // trimmed.
    fill_add_form(
        page, QStringLiteral("  9000000010 "), QStringLiteral("pass-word"), QStringLiteral("manager"));
    // Dialog answers are queued before the click, because the click does not return until the
    // modal window has been closed.
    answers.box();
    button_with_text(page, QStringLiteral("Add staff"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Add staff"));
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("9000000010 · Manager"));
    EXPECT_TRUE(child<QLineEdit>(page, "staffName")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(page, "staffPassword")->text().isEmpty());
    EXPECT_EQ(child<QComboBox>(page, "staffRole")->currentIndex(), 0);
    QFrame *added = row_of(page, QStringLiteral("9000000010"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(child<QLabel>(*added, "kvLabel")->text(), QStringLiteral("Manager"));

    // Edit: the dialog starts on the row's role; make them a cashier with a new password.
    QString preset;
    // Runs while the dialog is open inside the click below. It reads the starting role before
    // changing it, and preset is checked once the click has returned. The box queued next answers
    // the message that follows the save.
    answers.then([&](QWidget *window) {
        auto *combo = child<QComboBox>(*window, "staffRole");
        preset = combo->currentData().toString();
        combo->setCurrentIndex(combo->findData(QStringLiteral("cashier")));
        child<QLineEdit>(*window, "staffPassword")->setText(QStringLiteral("abcd-efgh"));
        qobject_cast<QDialog *>(window)->accept();
    });
    answers.box();
    button_with_text(*added, QStringLiteral("Edit"))->click();
    EXPECT_EQ(preset, QStringLiteral("manager"));
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Staff updated"));
    // Fetched again because the edit changes the list and the earlier pointer may no longer be the
    // displayed row.
    added = row_of(page, QStringLiteral("9000000010"));
    EXPECT_EQ(child<QLabel>(*added, "kvLabel")->text(), QStringLiteral("Cashier"));
    // Signing in with the new password shows that it reached the service, which the page alone
    // could not prove.
    EXPECT_NO_THROW(signed_in("9000000010", DEMO_SHOP, "abcd-efgh"));

    // Delete asks first; No keeps the account.
    answers.box(QMessageBox::No);
    // Only one answer is queued, since declining must end the action without a result message. The
    // count stays at four: three seeded accounts plus the added one.
    button_with_text(*added, QStringLiteral("Delete"))->click();
    EXPECT_EQ(staff_rows(page).size(), 4);
    // Two windows come up in this order: the question, answered Yes, then the message that the
    // account was deleted.
    answers.box(QMessageBox::Yes);
    answers.box();
    button_with_text(*row_of(page, QStringLiteral("9000000010")), QStringLiteral("Delete"))->click();
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Staff deleted"));
    EXPECT_EQ(staff_rows(page).size(), 3);
    EXPECT_EQ(row_of(page, QStringLiteral("9000000010")), nullptr);
    EXPECT_TRUE(answers.idle());
}

TEST_F(AdminStaffCloudTest, ManagerSeesTheListReadOnlyAndAddsCashiers)
{
    const auto api = shared(signed_in(DEMO_MANAGER));
    AdminPage page;
    page.set_actor_role("manager");
    page.bind(api, DEMO_SHOP, &db);

    EXPECT_EQ(combo_data(*child<QComboBox>(page, "staffRole")), QStringList({ QStringLiteral("cashier") }));
    ASSERT_EQ(staff_rows(page).size(), 3);
    // A manager's rows hold no buttons at all, where an owner's hold two, so neither editing nor
    // deleting can be started from the list.
    for (QFrame *row : staff_rows(page))
        EXPECT_TRUE(row->findChildren<QPushButton *>().isEmpty());

    fill_add_form(page, QStringLiteral("9000000011"), QStringLiteral("pass-word"), QStringLiteral("cashier"));
    answers.box();
    button_with_text(page, QStringLiteral("Add staff"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("9000000011 · Cashier"));
    EXPECT_EQ(staff_rows(page).size(), 4);
}

// Runs the page against canned replies, so tests can inspect the exact requests and force
// failures. Member order matters: dir and clock come before db, and server before api, because
// each initializer uses the earlier ones. The page is last and so is destroyed first, before the
// database it holds a pointer to.
class AdminStaffServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Five records, of which three are listed: u3 is inactive, and u5 is left out because it
        // has no is_active field. The roles of u2 and u4 exercise the role mapping.
        server.answer("GET", LIST, ScriptedAnswer::json(200, R"([
            {"id": "u1", "username": "asha", "role": "owner", "is_active": true},
            {"id": "u2", "username": "boss", "role": "superadmin", "is_active": true},
            {"id": "u3", "username": "old", "role": "cashier", "is_active": false},
            {"id": "u4", "username": "ravi", "role": "Role.OWNER", "is_active": true},
            {"id": "u5", "username": "ghost", "role": "cashier"}])"));
        server.answer("POST", LIST, ScriptedAnswer::json(201, R"({"id": "u9", "username": "new"})"));
        server.answer("PATCH", std::string(LIST) + "/u2", ScriptedAnswer::json(200, R"({"id": "u2"})"));
    }
    // Kept apart from SetUp so that a test can store settings first; bind already loads the list.
    void bind_owner()
    {
        page.set_actor_role("owner");
        page.bind(api, "S1", &db);
    }
    // Listing and adding share one path, so requests are told apart by method. The result is a
    // copy and does not grow with later requests; call again after each action.
    std::vector<RecordedRequest> sent(const std::string &method, const std::string &path = LIST) const
    {
        std::vector<RecordedRequest> out;
        for (const auto &request : server.requests_to(path))
            if (request.method == method)
                out.push_back(request);
        return out;
    }

    static constexpr const char *LIST = "/api/v1/owner/shops/S1/cashiers";
    TempDir dir;
    ManualClock clock { "2024-05-01T10:00:00Z" };
    // The page is given no clock of its own; tests move its refresh gap by advancing the one
    // passed to this database.
    LocalDB db { dir.file("pos/brewnest.db"), &clock };
    TestHttpServer server;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(server.base_url(), std::string("tok"));
    ModalAnswers answers;
    AdminPage page;
};

TEST_F(AdminStaffServerTest, ShowsActiveRecordsWithTheirPageRoles)
{
    bind_owner();
    ASSERT_EQ(staff_rows(page).size(), 3);
    EXPECT_EQ(
        child<QLabel>(*row_of(page, QStringLiteral("boss")), "kvLabel")->text(), QStringLiteral("Cashier"));
    EXPECT_EQ(
        child<QLabel>(*row_of(page, QStringLiteral("ravi")), "kvLabel")->text(), QStringLiteral("Owner"));
    EXPECT_EQ(
        child<QLabel>(*row_of(page, QStringLiteral("ravi")), "staffAvatar")->text(), QStringLiteral("R"));
    EXPECT_EQ(row_of(page, QStringLiteral("old")), nullptr);
    EXPECT_EQ(row_of(page, QStringLiteral("ghost")), nullptr);
    EXPECT_EQ(staff_count_shown(page), QStringLiteral("3 active"));

    // The edit dialog starts a superadmin on the cashier entry; without a password only the
    // role goes out.
    QString preset;
    answers.then([&](QWidget *window) {
        preset = child<QComboBox>(*window, "staffRole")->currentData().toString();
        qobject_cast<QDialog *>(window)->accept();
    });
    answers.box();
    button_with_text(*row_of(page, QStringLiteral("boss")), QStringLiteral("Edit"))->click();
    EXPECT_EQ(preset, QStringLiteral("cashier"));
    // Whole bodies are compared, so a password key, even an empty one, would fail the test.
    ASSERT_EQ(sent("PATCH", std::string(LIST) + "/u2").size(), 1u);
    EXPECT_EQ(
        Json::parse(sent("PATCH", std::string(LIST) + "/u2")[0].body), Json::parse(R"({"role": "cashier"})"));

    // A new password of three characters is refused before anything is sent.
    answers.then([&](QWidget *window) {
        child<QLineEdit>(*window, "staffPassword")->setText(QStringLiteral("abc"));
        qobject_cast<QDialog *>(window)->accept();
    });
    answers.box();
    button_with_text(*row_of(page, QStringLiteral("boss")), QStringLiteral("Edit"))->click();
    EXPECT_EQ(
        answers.seen().back().text, QStringLiteral("Enter a name and a password of at least 4 characters."));
    // Still one, the request from the first edit; the refused edit added none.
    EXPECT_EQ(sent("PATCH", std::string(LIST) + "/u2").size(), 1u);
}

TEST_F(AdminStaffServerTest, TheSignedInUsersOwnRowOffersNoDelete)
{
    // The stored name differs from the row's "asha" in case and by a trailing blank, so the match
    // must ignore both. It is set before binding, which builds the rows.
    db.set_setting(SETTING_USERNAME, "Asha ");
    bind_owner();
    const QFrame *own = row_of(page, QStringLiteral("asha"));
    ASSERT_NE(own, nullptr);
    EXPECT_NO_THROW(button_with_text(*own, QStringLiteral("Edit")));
    // button_with_text throws when no such button exists, so the exception is the proof that
    // Delete is absent.
    EXPECT_THROW(button_with_text(*own, QStringLiteral("Delete")), std::runtime_error);
    EXPECT_NO_THROW(button_with_text(*row_of(page, QStringLiteral("ravi")), QStringLiteral("Delete")));
}

// Enter in the edit dialog's password field saves nothing; only the Save button does.
TEST_F(AdminStaffServerTest, EnterInTheEditDialogSendsNothing)
{
    bind_owner();
    // Both flags start at the failing value, so the test cannot pass if the dialog callback never
    // runs.
    bool still_open = false;
    bool any_default = true;
    answers.then([&](QWidget *window) {
        auto *password = child<QLineEdit>(*window, "staffPassword");
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("abcd-efgh"));
        QTest::keyClick(password, Qt::Key_Return);
        QTest::keyClick(child<QComboBox>(*window, "staffRole"), Qt::Key_Return);
        // Visibility must be read before reject(), which closes the dialog itself.
        still_open = window->isVisible();
        any_default = false;
        // Qt makes push buttons in a dialog autoDefault, and Enter then presses one of them. Both
        // flags must therefore be off on every button, including Cancel-like ones.
        for (QPushButton *button : window->findChildren<QPushButton *>())
            any_default = any_default || button->isDefault() || button->autoDefault();
        qobject_cast<QDialog *>(window)->reject();
    });
    button_with_text(*row_of(page, QStringLiteral("boss")), QStringLiteral("Edit"))->click();
    EXPECT_TRUE(still_open);
    EXPECT_FALSE(any_default);
    EXPECT_TRUE(sent("PATCH", std::string(LIST) + "/u2").empty());
}

TEST_F(AdminStaffServerTest, AddChecksTheFormAndShowsRefusals)
{
    bind_owner();
    fill_add_form(page, QStringLiteral("kumar"), QStringLiteral("abc"), QStringLiteral("cashier"));
    answers.box();
    button_with_text(page, QStringLiteral("Add staff"))->click();
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Owner or manager only"));
    EXPECT_EQ(answers.seen().back().icon, QMessageBox::Warning);
    EXPECT_TRUE(sent("POST").empty());

    // Four characters are sent as typed, blanks included; the answer has no role, so the
    // chosen one is shown.
    fill_add_form(page, QStringLiteral("kumar"), QStringLiteral(" a b"), QStringLiteral("manager"));
    answers.box();
    button_with_text(page, QStringLiteral("Add staff"))->click();
    ASSERT_EQ(sent("POST").size(), 1u);
    // Json is the ordered variant, so the order of the keys is compared too.
    EXPECT_EQ(Json::parse(sent("POST")[0].body),
        Json::parse(R"({"username": "kumar", "password": " a b", "role": "manager"})"));
    EXPECT_EQ(answers.seen().back().text, QStringLiteral("kumar · Manager"));

    // Replaces the successful reply from SetUp for the requests that follow.
    server.answer("POST", LIST, ScriptedAnswer::json(409, R"({"detail": "User name taken"})"));
    fill_add_form(page, QStringLiteral("asha"), QStringLiteral("pass"), QStringLiteral("cashier"));
    answers.box();
    button_with_text(page, QStringLiteral("Add staff"))->click();
    EXPECT_EQ(answers.seen().back().title, QStringLiteral("Could not save staff"));
    EXPECT_EQ(answers.seen().back().text, QStringLiteral("User name taken")) << "the service's own words";
    EXPECT_EQ(child<QLineEdit>(page, "staffName")->text(), QStringLiteral("asha"))
        << "the form keeps its entries";
}

TEST_F(AdminStaffServerTest, AListThatFailsToLoadKeepsTheLastCount)
{
    bind_owner();
    server.answer("GET", LIST, ScriptedAnswer::json(500, R"({"detail": "down"})"));
    // The forced refresh skips the thirty-second gap; without it no request would go out and the
    // failure would never be seen.
    page.refresh(true);
    EXPECT_TRUE(staff_rows(page).isEmpty());
    EXPECT_EQ(label_texts(page, "emptyState"), QStringLiteral("down"));
    EXPECT_EQ(staff_count_shown(page), QStringLiteral("3 active"));
}

TEST_F(AdminStaffServerTest, RefreshWaitsThirtySecondsUnlessTheContextChanges)
{
    bind_owner();
    EXPECT_EQ(sent("GET").size(), 1u);
    page.refresh();
    page.bind(api, "S1", &db); // same context: not forced
    // One millisecond short of the gap. The next step reaches exactly 30000, which is enough. The
    // refused refresh at 29999 does not restart the wait, which runs from the last load.
    clock.advance_ms(29999);
    page.refresh();
    EXPECT_EQ(sent("GET").size(), 1u);
    clock.advance_ms(1);
    page.refresh();
    EXPECT_EQ(sent("GET").size(), 2u);
    // Shop and database are the same, but a different client counts as a new context and loads at
    // once, with the clock unmoved.
    page.bind(std::make_shared<ApiClient>(server.base_url(), std::string("other")), "S1", &db);
    EXPECT_EQ(sent("GET").size(), 3u);
}

TEST(AdminPageUnbound, AsksToSignInFirst)
{
    ModalAnswers answers;
    AdminPage page;
    EXPECT_THAT(label_texts(page, "pageSub").toStdString(), HasSubstr("0 active"));
    page.refresh(true);
    EXPECT_EQ(label_texts(page, "emptyState"), QStringLiteral("Sign in to a shop to see its staff."));
    // label_texts joins the labels with a bar, so this checks several panels' unbound values in
    // one string.
    EXPECT_THAT(label_texts(page, "kvValue").toStdString(),
        HasSubstr("\u2014|\u2014|0 active|\u2014|Simple (no GST)"));
    answers.box();
    button_with_text(page, QStringLiteral("Add staff"))->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(
        answers.seen()[0].text, QStringLiteral("Sign in to a shop as its owner or manager to do this."));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Information);
}

TEST(AdminPageFrame, NavigationTurnsIntoABarBelowNineHundredPixels)
{
    AdminPage page;
    // Layouts are applied only to shown widgets, so the positions below need the page visible.
    page.show();
    auto *nav = child<QFrame>(page, "adminNav");
    // 900 is the last width with a side column and 899 the first with a bar. The final 900 checks
    // the way back.
    const struct {
        int width;
        bool vertical;
    } steps[] = { { 1000, true }, { 900, true }, { 899, false }, { 640, false }, { 900, true } };
    for (const auto &step : steps) {
        page.resize(step.width, 600);
        // Lets the resize and the new layout take effect before geometry is read.
        QCoreApplication::processEvents();
        const auto buttons = nav->findChildren<QPushButton *>(QStringLiteral("adminNavBtn"));
        EXPECT_EQ(buttons.at(1)->y() > buttons.at(0)->y(), step.vertical) << step.width;
        EXPECT_EQ(buttons.at(1)->x() > buttons.at(0)->x(), !step.vertical) << step.width;
        if (step.vertical) {
            EXPECT_EQ(nav->width(), 200) << step.width;
            // The limit from the other layout must be lifted on each switch; a leftover 52-pixel
            // height would squash the column, just as a leftover 200-pixel width would cut the
            // bar.
            EXPECT_EQ(nav->maximumHeight(), QWIDGETSIZE_MAX);
        } else {
            EXPECT_EQ(nav->height(), 52) << step.width;
            EXPECT_EQ(nav->maximumWidth(), QWIDGETSIZE_MAX);
        }
        // Switching must reuse the four buttons, neither losing nor duplicating any.
        EXPECT_EQ(nav->findChildren<QPushButton *>(QStringLiteral("adminNavBtn")).size(), 4);
    }
    // The buttons pick the panel.
    auto *stack = page.findChild<QStackedWidget *>();
    ASSERT_NE(stack, nullptr);
    button_with_text(page, QStringLiteral("Receipt"))->click();
    EXPECT_EQ(stack->currentIndex(), 3);
}

} // namespace
} // namespace brewnest::testing
