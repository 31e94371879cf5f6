// The counter close dialog on a real store: the day's figures, expenses as they are entered,
// the counted cash, and a close whose post fails reaching the service with a later sync.

#include "billing_fixture.h"

#include "ui/billing/sync_worker.h"
#include "ui/day/counter_close.h"
#include "ui/day/day_actions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace brewnest {
namespace {

using testing::BillingTest;
using testing::ScriptedAnswer;

// Used both to script the service's answers and to look up what was posted, so the two cannot
// drift apart.
constexpr char CLOSE_PATH[] = "/api/v1/shops/shop-1/counter-close/sync";

// Finds a widget by its object name. A miss is recorded with EXPECT, because the ASSERT macros
// only work in functions returning void; the null pointer is then returned to the caller.
template <class T> T *child(QWidget &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Bills go straight into the store, while expenses go through the dialog's own widgets, so its
// checks and resets run as they would for a cashier.
class CounterCloseTest : public BillingTest {
protected:
    // Saves a bill with one line. The mode decides which total of the close it counts towards, and
    // the default cashier is the one the dialogs below are opened for.
    void sell(const char *price, const std::string &mode, const std::string &cashier = "ravi")
    {
        Cart cart;
        cart.add(std::nullopt, "Masala Tea", Decimal::parse(price));
        db.save_bill(cart, mode, std::nullopt, std::nullopt, cashier);
    }

    // Detail and amount are overwritten on each call, so nothing typed for an earlier expense
    // leaks in. A refusal opens its message box during the click, so a test expecting one must
    // queue the answer first.
    void add_expense(
        CounterCloseDialog &dialog, const char *kind, const char *amount, const char *detail = "")
    {
        auto *type = child<QComboBox>(dialog, "closeExpenseType");
        // The kind is matched against the entry's data, not its label: "milk" selects the entry
        // stored as "Milk".
        type->setCurrentIndex(type->findData(QString::fromLatin1(kind)));
        child<QLineEdit>(dialog, "closeExpenseDetail")->setText(QString::fromUtf8(detail));
        child<QLineEdit>(dialog, "closeExpenseAmount")->setText(QString::fromLatin1(amount));
        child<QPushButton>(dialog, "closeAddExpense")->click();
    }
};

// Cash sales are 120 + 80 = 200 and UPI adds 50, for a total of 250. The complimentary 40 is
// reported apart and the other cashier's 999 is left out. Expected cash is 200 - 30 of expenses =
// 170.
TEST_F(CounterCloseTest, TheShiftsFiguresGiveTheShortage)
{
    sell("120.00", "cash");
    sell("80.00", "cash");
    sell("50.00", "upi");
    sell("40.00", "complimentary");
    sell("999.00", "cash", "meena"); // another cashier's bill

    // The padded name must be trimmed, or the bills saved under "ravi" would not be found.
    CounterCloseDialog dialog(db, " ravi ", nullptr);
    EXPECT_EQ(
        child<QLabel>(dialog, "closeHeading")->text(), QStringLiteral("Counter close for 2024-05-01 — ravi"));
    add_expense(dialog, "milk", "30");
    EXPECT_EQ(child<QLabel>(dialog, "closeExpenseTotal")->text(), QStringLiteral("Expenses total: ₹30.00"));
    child<QLineEdit>(dialog, "closeCounted")->setText(QStringLiteral("165"));
    child<QPlainTextEdit>(dialog, "closeNotes")->setPlainText(QStringLiteral("  short by five  "));

    const CounterClose close = dialog.payload();
    EXPECT_EQ(close.biz_date, "2024-05-01");
    EXPECT_EQ(close.cashier, "ravi");
    EXPECT_EQ(close.sales_cash.to_string(), "200.00");
    EXPECT_EQ(close.sales_upi.to_string(), "50.00");
    EXPECT_EQ(close.sales_total.to_string(), "250.00");
    EXPECT_EQ(close.complimentary_value.value_or(Decimal()).to_string(), "40.00");
    // Quantizing fixes two decimals before the text comparison, so the check does not depend on
    // the scale the sum happens to carry.
    EXPECT_EQ(close.expenses_total.quantize(2).to_string(), "30.00");
    EXPECT_EQ(close.counted_cash.to_string(), "165.00");
    EXPECT_EQ(close.expected_cash.to_string(), "170.00");
    // Shortage is counted minus expected, 165 - 170, so a negative value means cash is missing
    // from the drawer.
    EXPECT_EQ(close.shortage.to_string(), "-5.00");
    EXPECT_EQ(close.owner_amount.to_string(), "165.00");
    EXPECT_EQ(close.petty_cash.to_string(), "0.00");
    EXPECT_EQ(close.notes, "short by five");
    ASSERT_EQ(close.expenses.size(), 1u);
    EXPECT_EQ(close.expenses[0].particular, "Milk");
    EXPECT_EQ(close.expenses[0].amount, "30.00");

    // Up to here only the payload was examined; the click has to store the same figures under the
    // date and the trimmed cashier name.
    child<QPushButton>(dialog, "closeSave")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto saved = db.get_counter_close("2024-05-01", "ravi");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->shortage, "-5.00");

    // Reopened the same day, the form shows the earlier close.
    CounterCloseDialog again(db, "ravi", nullptr);
    EXPECT_EQ(child<QLineEdit>(again, "closeCounted")->text(), QStringLiteral("165.00"));
    EXPECT_EQ(child<QPlainTextEdit>(again, "closeNotes")->toPlainText(), QStringLiteral("short by five"));
}

// With no bills expected cash is 0 - 12.50 = -12.50, which is not clamped at zero. Counting 10
// therefore gives 10 - (-12.50) = 22.50, a surplus.
TEST_F(CounterCloseTest, WithoutCashBillsTheExpectedCashIsMinusTheExpenses)
{
    CounterCloseDialog dialog(db, "ravi", nullptr);
    add_expense(dialog, "sugar", "12.5");
    child<QLineEdit>(dialog, "closeCounted")->setText(QStringLiteral("10"));
    const CounterClose close = dialog.payload();
    EXPECT_EQ(close.sales_cash.to_string(), "0");
    EXPECT_EQ(close.expected_cash.to_string(), "-12.50");
    EXPECT_EQ(close.shortage.to_string(), "22.50");
}

TEST_F(CounterCloseTest, RefusedExpensesAndCountsStoreNothing)
{
    CounterCloseDialog dialog(db, "ravi", nullptr);
    answers.box();
    // The amount is valid here, so the missing description is the only possible reason for the
    // refusal.
    add_expense(dialog, "other", "10");
    EXPECT_EQ(answers.last().title, QStringLiteral("Expense"));
    EXPECT_EQ(answers.last().text, QStringLiteral("Describe the expense"));

    // "milk" needs no description, which leaves the amount as the only thing to refuse. Blank,
    // zero, negative and non-numeric input all get the same message.
    for (const char *amount : { "", "0", "-4", "abc", "NaN" }) {
        // Clearing first keeps the previous round's message from satisfying this round's check.
        answers.clear();
        answers.box();
        add_expense(dialog, "milk", amount);
        EXPECT_EQ(answers.last().text, QStringLiteral("Enter an expense amount above zero.")) << amount;
    }
    EXPECT_TRUE(db.list_expenses("2024-05-01", "ravi").empty());

    // The detail is trimmed and joined to the label, and a successful add puts the type back to
    // the first entry.
    add_expense(dialog, "other", "10", "  Gas refill ");
    const auto expenses = db.list_expenses("2024-05-01", "ravi");
    ASSERT_EQ(expenses.size(), 1u);
    EXPECT_EQ(expenses[0].particular, "Other — Gas refill");
    EXPECT_EQ(child<QTableWidget>(dialog, "closeExpenseTable")->rowCount(), 1);
    EXPECT_EQ(child<QComboBox>(dialog, "closeExpenseType")->currentIndex(), 0);

    answers.box();
    child<QLineEdit>(dialog, "closeCounted")->setText(QStringLiteral("0"));
    child<QPushButton>(dialog, "closeSave")->click();
    EXPECT_EQ(answers.last().text, QStringLiteral("Enter the cash counted in the drawer (more than zero)."));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(db.get_counter_close("2024-05-01", "ravi").has_value());

    // Closing without saving keeps the expenses entered meanwhile.
    dialog.reject();
    // Expenses are written to the store as they are added, not on save, so rejecting the dialog
    // does not undo them.
    EXPECT_EQ(db.list_expenses("2024-05-01", "ravi").size(), 1u);
}

// Enter in a field does that field's job only: in the amount it adds the expense; in the other
// fields nothing, and never "Save & Sync" (which would close the counter for the day).
TEST_F(CounterCloseTest, EnterAddsTheExpenseFromTheAmountAndNeverSavesTheClose)
{
    CounterCloseDialog dialog(db, "ravi", nullptr);
    dialog.show();
    // The window must really be on screen for the focus changes and the later isVisible checks to
    // mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *amount = child<QLineEdit>(dialog, "closeExpenseAmount");
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("30"));
    QTest::keyClick(amount, Qt::Key_Return);
    EXPECT_EQ(db.list_expenses("2024-05-01", "ravi").size(), 1u);
    EXPECT_TRUE(answers.seen().empty()) << "no count warning: with 0 counted, a save would have warned";

    auto *type = child<QComboBox>(dialog, "closeExpenseType");
    type->setCurrentIndex(type->findData(QStringLiteral("other")));
    // With a valid count, a save set off by mistake would succeed without any warning. It would
    // show up as a closed dialog and a stored close instead.
    child<QLineEdit>(dialog, "closeCounted")->setText(QStringLiteral("165"));
    for (const char *name : { "closeExpenseDetail", "closeCounted" }) {
        auto *field = child<QLineEdit>(dialog, name);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("5"));
        // Return and the keypad's Enter are separate key codes, and QDialog reacts to both, so
        // both are tried.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible()) << name;
    }
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_FALSE(db.get_counter_close("2024-05-01", "ravi").has_value());
    EXPECT_EQ(db.list_expenses("2024-05-01", "ravi").size(), 1u);
    // QDialog clicks a default or auto-default button on Enter, and push buttons inside a dialog
    // are auto-default unless told otherwise. Each button must have both switched off, including
    // ones added later.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
}

TEST(ReadAmount, RoundsHalfToEvenAndTakesAnythingElseAsZero)
{
    // 12.345 lies midway between 12.34 and 12.35 and goes to the even 12.34; 12.355 goes up to the
    // even 12.36. Rounding half up would differ on the first only.
    const std::pair<const char *, const char *> cases[] = {
        { "12.345", "12.34" },
        { "12.355", "12.36" },
        { " 7 ", "7.00" },
        { "", "0.00" },
        { "abc", "0.00" },
        { "Infinity", "0.00" },
        { "1e2", "100.00" },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(read_amount(QString::fromLatin1(text)).to_string(), expected) << text;
}

// Adds the action that opens the dialog and posts the close. The window is declared before the
// actions because their constructor is given its address.
class CounterCloseUploadTest : public CounterCloseTest {
protected:
    void SetUp() override { status.listen(actions); }
    QWidget window;
    DayActions *actions = new DayActions(db, session, dir.file("receipts"), &window);
};

// The close is stored before it is posted, so a 503 leaves it pending instead of losing it. The
// next background sync then sends it along with the unsent bill.
TEST_F(CounterCloseUploadTest, ACloseThePostMissedGoesOutWithTheNextSync)
{
    sell("120.00", "cash");
    server.answer("POST", CLOSE_PATH, ScriptedAnswer::json(503, R"({"detail": "down"})"));
    // open_counter_close blocks while its dialog is up, so the form is filled from this callback.
    // The answer for the "Sync pending" box is queued inside it, just before the click that leads
    // to that box.
    answers.then([this](QWidget *modal) {
        auto *dialog = qobject_cast<CounterCloseDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>(QStringLiteral("closeCounted"))->setText(QStringLiteral("120"));
        answers.box();
        dialog->findChild<QPushButton *>(QStringLiteral("closeSave"))->click();
    });
    actions->open_counter_close();
    EXPECT_EQ(answers.last().title, QStringLiteral("Sync pending"));
    EXPECT_EQ(status.last(), QStringLiteral("Counter close saved locally — sync failed: down"));
    ASSERT_TRUE(db.get_counter_close("2024-05-01", "ravi").has_value());
    EXPECT_EQ(db.pending_closes().size(), 1u);
    EXPECT_EQ(session.pending_bill_count(), 2); // the bill and the close

    // The sync sends the bill as well as the close, so both routes need a successful answer.
    server.answer("POST", "/api/v1/shops/shop-1/bills/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
    server.answer("POST", CLOSE_PATH, ScriptedAnswer::json(200, R"({"ok": true})"));
    const Cart order;
    BackgroundSync sync(db, session, order);
    status.listen(&sync);
    // The spy is attached before the sync is triggered so that the report cannot be missed.
    QSignalSpy reported(&sync, &BackgroundSync::run_reported);
    sync.trigger_sync();
    QTRY_COMPARE_WITH_TIMEOUT(reported.count(), 1, 20000);
    EXPECT_EQ(status.last(), QStringLiteral("Synced 2. All bills up to date"));
    EXPECT_TRUE(db.pending_closes().empty());
    const auto posted = server.requests_to(CLOSE_PATH);
    ASSERT_EQ(posted.size(), 2u);
    // The retry must repeat the first body exactly, with the count typed as "120" sent as the text
    // "120.00".
    EXPECT_EQ(posted[0].body, posted[1].body);
    EXPECT_NE(posted[1].body.find(R"("counted_cash": "120.00")"), std::string::npos) << posted[1].body;
}

} // namespace
} // namespace brewnest
