// Every back-office action meets a receipts folder that cannot be written, a store that fails
// and a service that refuses or cannot be reached: none lets the error out of the action (it
// would end the program from the event loop), each tells the user, and none reports success
// for what did not happen.

#include "admin_fixture.h"
#include "billing_fixture.h"
#include "db_conn.h"

#include "services/api_client.h"

#include "ui/admin/add_item_dialog.h"
#include "ui/admin/admin_backup_card.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/admin_staff_panel.h"
#include "ui/admin/menu_actions.h"
#include "ui/day/counter_close.h"
#include "ui/day/day_actions.h"
#include "ui/day/void_bills.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace brewnest {
namespace {

using testing::BillingTest;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScriptedAnswer;

// Sets up a working till, then lets each test break one part of it: the receipts folder, writing
// to the store, or a single table. The order matters, as whatever a test needs in the store must
// be saved before the break.
class BackOfficeFaultTest : public BillingTest {
protected:
    // `actions` already exists here, because member initialisers run before the constructor's
    // body.
    BackOfficeFaultTest() { status.listen(actions); }

    // A bill of ravi's: 2 × Masala Tea, 1 × Samosa, 1 × Biscuit, ₹65.00.
    std::string sell()
    {
        Cart cart;
        cart.add(std::nullopt, "Masala Tea", Decimal(20), 2);
        cart.add(std::nullopt, "Samosa", Decimal(15));
        cart.add(std::nullopt, "Biscuit", Decimal(10));
        return db.save_bill(cart, "cash", std::nullopt, std::nullopt, "ravi")
            .at("local_id")
            .get<std::string>();
    }
    // Reads the quantities back from the store and not from a dialog, so the tests see what was
    // really kept. After `sell()` alone this gives 2, 1, 1.
    std::vector<long long> line_qtys()
    {
        std::vector<long long> qtys;
        for (const BillLine &line : db.get_bill_lines(db.list_recent_bills().at(0).id))
            qtys.push_back(line.qty);
        return qtys;
    }
    // Writes fail as on a locked or read-only disk; reads still work.
    void store_refuses_writes() { testing::db_conn(db).exec("PRAGMA query_only = 1"); }
    // Reads of `table` fail as in a damaged file.
    void store_loses(const char *table) { testing::db_conn(db).exec(std::string("DROP TABLE ") + table); }
    // A file stands where the receipts folder should be.
    std::string blocked_receipts()
    {
        // Opening for writing creates the file, and it stays after `blocker` closes. A folder of
        // the same path can then not be created.
        QFile blocker(QString::fromStdString(receipts));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return receipts;
    }
    // Types 6 over the bill's total quantity, which after `sell()` is 2 + 1 + 1 = 4, and presses
    // the update button. The box is queued before the click, and an error that gets out of the
    // click fails the calling test here.
    void correct_first_bill(VoidBillsDialog &dialog)
    {
        auto *table = testing::child<QTableWidget>(dialog, "voidBillsTable");
        table->item(0, VoidBillsDialog::COL_QTY)->setText(QStringLiteral("6"));
        table->selectRow(0);
        answers.box();
        EXPECT_NO_THROW(dialog.findChild<QPushButton *>(QStringLiteral("payBtn"))->click());
    }
    // Looks at the latest box alone, so a caller that goes through several actions has to clear
    // `answers` between them.
    void expect_warning(const QString &title)
    {
        const testing::SeenBox box = answers.last();
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, title);
        EXPECT_FALSE(box.text.isEmpty());
    }

    // Declared before `actions`, as is `window`: members are initialised in this order and the new
    // DayActions takes both.
    std::string receipts = dir.file("receipts");
    QWidget window;
    DayActions *actions = new DayActions(db, session, receipts, &window);
};

TEST_F(BackOfficeFaultTest, ACorrectionWhoseReceiptCannotBeFiledIsKeptPrintedAndSaysSo)
{
    sell();
    // The blocking file is made while the dialog's arguments are worked out, so the folder is
    // unusable before the correction starts.
    VoidBillsDialog dialog(db, false, "ravi", blocked_receipts());
    correct_first_bill(dialog);

    const testing::SeenBox box = answers.last();
    EXPECT_EQ(box.title, QStringLiteral("Bill updated"));
    // Only the start is compared, because the details that follow the reason are not fixed by this
    // test.
    EXPECT_TRUE(
        box.text.startsWith(QStringLiteral("Bill T-0001 updated.\nNo printer selected (Admin → Receipt).\n"
                                           "File: could not be written — Could not create the "
                                           "receipts folder")))
        << box.text.toStdString();
    // A printer message may itself say that the receipt was saved to file, which would contradict
    // the line about the failed file.
    EXPECT_THAT(box.text.toStdString(), Not(HasSubstr("Receipt saved to file")));
    // The two extra pieces went one each to the first two lines: 2, 1, 1 became 3, 2, 1.
    EXPECT_EQ(line_qtys(), (std::vector<long long> { 3, 2, 1 })) << "the correction stands";
    // The sale had already queued the bill; correcting it must not queue it a second time.
    EXPECT_EQ(db.pending_sync().size(), 1u);
    // The new amount is 3 × 20 + 2 × 15 + 1 × 10 = 100, and the open table shows it without being
    // opened again.
    EXPECT_EQ(
        testing::child<QTableWidget>(dialog, "voidBillsTable")->item(0, VoidBillsDialog::COL_AMOUNT)->text(),
        QStringLiteral("₹100.00"));
}

// Each action started from a button or a key, with the store refusing every write.
TEST_F(BackOfficeFaultTest, EveryActionTellsOfAStoreThatCannotWrite)
{
    // Signing in, selling, and adding the expense and the menu item all come before
    // `store_refuses_writes()`, since they need a store that works.
    sign_in(session, server, "owner");
    sell();
    const std::string expense = db.add_expense("Milk", Decimal(30), db.biz_date_key(), "ravi");
    const std::string tea = db.add_local_item("Masala Tea", Decimal(20), "Tea");
    // The service accepts the deletion, so the failure expected in the last case has to come from
    // the local store.
    server.answer("DELETE", "/api/v1/shops/shop-1/menu/items/" + tea, ScriptedAnswer::json(200, "{}"));

    VoidBillsDialog bills(db, false, "ravi", receipts);
    CounterCloseDialog close(db, "ravi", nullptr);
    // Shown because one case sends a key press to a field of this dialog.
    close.show();
    AdminBackupCard backup;
    backup.load(&db);
    MenuActions menu(db, session, &window);
    // From here on reads succeed and writes fail, so each action gets as far as its write before
    // it goes wrong.
    store_refuses_writes();

    // `run` queues its own answers and then acts; `title` is the warning that must come last. The
    // lambdas hold references to the dialogs above, which outlive the loop.
    const struct {
        const char *action;
        std::function<void()> run;
        QString title;
    } cases[] = {
        { "correction", [&] { correct_first_bill(bills); }, QStringLiteral("Cannot update bill") },
        { "add expense",
            [&] {
                close.findChild<QLineEdit *>(QStringLiteral("closeExpenseAmount"))
                    ->setText(QStringLiteral("12"));
                answers.box();
                close.findChild<QPushButton *>(QStringLiteral("closeAddExpense"))->click();
            },
            QStringLiteral("Expense") },
        { "Enter in the expense amount",
            [&] {
                auto *amount = close.findChild<QLineEdit *>(QStringLiteral("closeExpenseAmount"));
                amount->setText(QStringLiteral("12"));
                answers.box();
                // Return in the field is a way in of its own, so the error has to be caught here
                // as well as behind the button.
                QTest::keyClick(amount, Qt::Key_Return);
            },
            QStringLiteral("Expense") },
        { "delete expense",
            [&] {
                // A single answer is queued: the expense is deleted without a question first, so
                // the one box is the warning.
                answers.box();
                close.findChild<QPushButton *>(QStringLiteral("closeDeleteExpense"))->click();
            },
            QStringLiteral("Expense") },
        { "save the close",
            [&] {
                close.findChild<QLineEdit *>(QStringLiteral("closeCounted"))->setText(QStringLiteral("100"));
                answers.box();
                close.findChild<QPushButton *>(QStringLiteral("closeSave"))->click();
            },
            QStringLiteral("Close counter") },
        { "backup folder",
            [&] {
                answers.box();
                testing::button_with_text(backup, QStringLiteral("Save backup folder"))->click();
            },
            QStringLiteral("Backup") },
        { "add a menu item",
            [&] {
                // Two windows open in turn, the item dialog and then the warning, and the answers
                // are queued in that order.
                answers.dialog<AddItemDialog>([](AddItemDialog &dialog) {
                    dialog.findChild<QLineEdit *>(QStringLiteral("itemName"))
                        ->setText(QStringLiteral("Lemon Tea"));
                });
                answers.box();
                menu.add_item();
            },
            QStringLiteral("Save failed") },
        { "delete a menu item",
            [&] {
                // Yes goes to the question; the second answer is for the warning that the deletion
                // failed.
                answers.box(QMessageBox::Yes);
                answers.box();
                menu.delete_menu_item(tea, "Masala Tea");
            },
            QStringLiteral("Delete failed") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Drops the boxes of the case before, so a case that shows nothing cannot pass on an older
        // warning.
        answers.clear();
        EXPECT_NO_THROW(c.run());
        expect_warning(c.title);
        // An answer left over would mean that an expected box never opened, and it would be used
        // up by the next case.
        EXPECT_TRUE(answers.idle());
    }
    // After all the failed actions the store must be as it was: the old quantities, the one
    // expense with its first id (neither deleted nor joined by the two adds), and no counter
    // close. The close dialog must not have ended as accepted either.
    EXPECT_EQ(line_qtys(), (std::vector<long long> { 2, 1, 1 }));
    EXPECT_EQ(db.list_expenses(db.biz_date_key(), "ravi").size(), 1u);
    EXPECT_EQ(db.list_expenses(db.biz_date_key(), "ravi").at(0).id, expense);
    EXPECT_NE(close.result(), QDialog::Accepted);
    EXPECT_FALSE(db.get_counter_close(db.biz_date_key(), "ravi"));
}

// The ☰ rows and the Admin tab read the store before any dialog shows.
TEST_F(BackOfficeFaultTest, OpeningAScreenOnAStoreThatCannotBeReadSaysSo)
{
    sign_in(session, server, "owner");
    // Losing this one table is enough to stop both screens, since each of them reads the bills
    // before it opens.
    store_loses("bills");
    answers.box();
    EXPECT_NO_THROW(actions->open_void_bills());
    expect_warning(QStringLiteral("Recent bills"));
    answers.box();
    EXPECT_NO_THROW(actions->open_counter_close());
    expect_warning(QStringLiteral("Close counter"));
    EXPECT_TRUE(server.requests_to("/api/v1/shops/shop-1/counter-close/sync").empty())
        << "nothing was closed";

    store_loses("settings");
    AdminPage page;
    // Two answers are queued for the one call, as `bind` can show more than one box when the
    // settings are gone. Only the last is checked.
    answers.box();
    answers.box();
    EXPECT_NO_THROW(page.bind(nullptr, std::string(), &db));
    expect_warning(QStringLiteral("Admin"));
}

TEST_F(BackOfficeFaultTest, ACloseThatCannotBeQueuedIsSentOrSaysItWasNot)
{
    sell();
    CounterClose close;
    close.biz_date = db.biz_date_key();
    close.cashier = "ravi";
    close.counted_cash = Decimal(65).quantize(2);
    // The close is saved while the store still works. The post can then read it back, but cannot
    // put it in the queue for a later try.
    db.save_counter_close(close);
    store_refuses_writes();
    const char *path = "/api/v1/shops/shop-1/counter-close/sync";

    // First half: the service refuses too, so the close is neither sent nor queued. The user has
    // to be told to save it again, because nothing will retry it.
    server.answer("POST", path, ScriptedAnswer::json(503, R"({"detail": "Service paused"})"));
    answers.box();
    EXPECT_NO_THROW(actions->post_counter_close(close));
    expect_warning(QStringLiteral("Not sent"));
    EXPECT_THAT(answers.last().text.toStdString(), HasSubstr("Save the counter close again to send it."));
    EXPECT_EQ(status.last(), QStringLiteral("Counter close saved locally — sync failed: Service paused"));

    answers.clear();
    // Second half: the store still refuses writes, but the service takes the close. Nothing needs
    // queueing then, so no box may appear.
    server.answer("POST", path, ScriptedAnswer::json(200, R"({"ok": true})"));
    EXPECT_NO_THROW(actions->post_counter_close(close));
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_EQ(status.last(), QStringLiteral("Counter close saved and sent to owner"));
}

// The saved close is read again for its time before the post.
TEST_F(BackOfficeFaultTest, ACloseWhoseSavedCopyCannotBeReadSaysSoAndSendsNothing)
{
    sign_in(session, server, "owner");
    CounterClose close;
    close.biz_date = db.biz_date_key();
    close.cashier = "ravi";
    // The read before the post fails, so the close must stop there; posting it without its saved
    // time would send the owner an incomplete record.
    store_loses("counter_closes");
    answers.box();
    EXPECT_NO_THROW(actions->post_counter_close(close));
    expect_warning(QStringLiteral("Close counter"));
    EXPECT_TRUE(server.requests_to("/api/v1/shops/shop-1/counter-close/sync").empty());
}

class StaffFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is scripted before `bind` because the rows are built from it. The ids matter:
        // ravi is u2, and the tests script their refusals for that path.
        server.answer("GET", LIST, ScriptedAnswer::json(200, R"([
            {"id": "u1", "username": "asha", "role": "owner", "is_active": true},
            {"id": "u2", "username": "ravi", "role": "cashier", "is_active": true}])"));
        page.set_actor_role("owner");
        page.bind(std::make_shared<ApiClient>(server.base_url(), std::string("tok")), "S1", &db);
    }
    // Finds the row afresh each time, as an action may have rebuilt the list. The callers
    // dereference the result, so the scripted list has to name ravi.
    QFrame *ravi_row() const
    {
        for (QFrame *row : testing::staff_rows(page))
            if (testing::child<QLabel>(*row, "kvValue")->text() == QStringLiteral("ravi"))
                return row;
        return nullptr;
    }
    // Add, edit and delete, each answered with the service's refusal or failure.
    void run_each_action(const std::function<void(const QString &)> &check)
    {
        // Each action is followed by `check` before the next one starts, so `answers.last()`
        // inside it belongs to the action it is told about.
        testing::child<QLineEdit>(page, "staffName")->setText(QStringLiteral("kumar"));
        testing::child<QLineEdit>(page, "staffPassword")->setText(QStringLiteral("pass-word"));
        answers.box();
        EXPECT_NO_THROW(testing::button_with_text(page, QStringLiteral("Add staff"))->click());
        check(QStringLiteral("add"));

        // The edit dialog is accepted as it stands, which is enough to send the change; the plain
        // box after it is for the refusal.
        answers.then([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->accept(); });
        answers.box();
        EXPECT_NO_THROW(testing::button_with_text(*ravi_row(), QStringLiteral("Edit"))->click());
        check(QStringLiteral("edit"));

        answers.box(QMessageBox::Yes);
        answers.box();
        EXPECT_NO_THROW(testing::button_with_text(*ravi_row(), QStringLiteral("Delete"))->click());
        check(QStringLiteral("delete"));
    }

    static constexpr const char *LIST = "/api/v1/owner/shops/S1/cashiers";
    // The order of these members matters: the store needs the folder, and `page`, declared last,
    // is destroyed first, while the store and the server it was bound to still exist.
    testing::TempDir dir;
    LocalDB db { dir.file("pos/brewnest.db") };
    testing::TestHttpServer server;
    testing::ModalAnswers answers;
    AdminPage page;
};

TEST_F(StaffFaultTest, RefusalsShowTheServicesOwnWords)
{
    server.answer("POST", LIST, ScriptedAnswer::json(409, R"({"detail": "User name taken"})"));
    server.answer(
        "PATCH", std::string(LIST) + "/u2", ScriptedAnswer::json(422, R"({"detail": "Role not allowed"})"));
    server.answer(
        "DELETE", std::string(LIST) + "/u2", ScriptedAnswer::json(409, R"({"detail": "Has open bills"})"));
    // The keys are the words `run_each_action` passes to its check; any other word would make `at`
    // throw.
    const std::map<QString, QString> said = { { QStringLiteral("add"), QStringLiteral("User name taken") },
        { QStringLiteral("edit"), QStringLiteral("Role not allowed") },
        { QStringLiteral("delete"), QStringLiteral("Has open bills") } };
    run_each_action([&](const QString &action) {
        SCOPED_TRACE(action.toStdString());
        EXPECT_EQ(answers.last().title, QStringLiteral("Could not save staff"));
        EXPECT_EQ(answers.last().text, said.at(action));
        EXPECT_TRUE(answers.idle());
    });
    // The refused add brought no third row and the refused delete took none away.
    EXPECT_EQ(testing::staff_rows(page).size(), 2);
}

TEST_F(StaffFaultTest, AServiceThatCannotBeReachedIsToldAsItIs)
{
    testing::RefusingPort down;
    // The client is swapped after SetUp has filled the rows from the working server, because the
    // edit and delete steps need ravi's row to click on.
    page.findChild<AdminStaffPanel *>()->set_context(
        std::make_shared<ApiClient>(down.base_url(), std::string("tok")), "S1");
    run_each_action([&](const QString &action) {
        SCOPED_TRACE(action.toStdString());
        EXPECT_EQ(answers.last().title, QStringLiteral("Could not save staff"));
        EXPECT_EQ(answers.last().icon, QMessageBox::Warning);
        // The wording of a connection failure is not fixed here, so the test asks just that there
        // is some.
        EXPECT_FALSE(answers.last().text.isEmpty());
        EXPECT_TRUE(answers.idle());
    });
}

} // namespace
} // namespace brewnest
