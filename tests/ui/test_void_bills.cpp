// Recent bills and quantity correction: the spreading rule, the table's cells and edits, and
// corrections saved, refused after a counter close, and reprinted to a receipt file.

#include "billing_fixture.h"
#include "golden.h"
#include "loopback_printer.h"

#include "services/escpos.h"
#include "services/printer.h"

#include "ui/day/void_bills.h"
#include "workflows/void_bills_spread.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace brewnest {
namespace {

using testing::BillingTest;

// Each line gets its share of the new total, rounded half to even, and the last line takes what is
// left. For 2, 1, 1 and a total of 6 the shares are 3 and 1.5, rounded to 2, which leaves 1. Since
// no line drops below one, the result can add up to more than the total asked for: 1, 1 with a
// total of 1 stays at 2 units.
TEST(SpreadQuantity, FollowsTheOldProportionsAndKeepsEveryLine)
{
    struct Case {
        std::vector<long long> current;
        int total;
        std::vector<long long> expected;
    };
    const Case cases[] = {
        { { 2, 1, 1 }, 6, { 3, 2, 1 } },
        { { 1, 1 }, 1, { 1, 1 } }, // fewer units than lines: every line keeps one
        { { 1, 1, 1 }, 2, { 1, 1, 1 } }, { { 3 }, 7, { 7 } },
        { { 0, 1 }, 4, { 2, 2 } }, // a zero quantity counts as one
        { { 1, 3 }, 2, { 1, 1 } }, // 0.5 rounds to the even 0, raised to 1
        { { 1, 1 }, 3, { 2, 1 } }, // 1.5 rounds to the even 2
        { { 2, 2 }, 5, { 2, 3 } }, // 2.5 rounds to the even 2
        { { 5, 1 }, 2, { 1, 1 } }, // capped so the last line keeps one
    };
    for (const Case &c : cases)
        EXPECT_EQ(spread_quantity(c.current, c.total), c.expected) << c.total;
}

// Surrounding blanks, a leading zero and a plus sign are accepted. Text outside the range or not a
// whole number gives no value rather than the nearest valid one, so the caller can tell bad input
// from a real quantity.
TEST(ParseQty, TakesWholeNumbersFromOneToNinetyNine)
{
    const std::pair<const char *, std::optional<int>> cases[] = {
        { "6", 6 },
        { " 07 ", 7 },
        { "+3", 3 },
        { "99", 99 },
        { "0", std::nullopt },
        { "100", std::nullopt },
        { "abc", std::nullopt },
        { "2.5", std::nullopt },
        { "", std::nullopt },
        { "-2", std::nullopt },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parse_qty(QString::fromLatin1(text)), expected) << text;
}

// The note is trimmed first, so one made of blanks counts as absent. With the code "other" a note
// stands alone, without a label in front, and an empty code without a note still yields a reason.
TEST(BuildReason, ShowsTheLabelTheNoteOrBoth)
{
    EXPECT_EQ(build_reason("other", QStringLiteral(" wrong table ")), QStringLiteral("wrong table"));
    EXPECT_EQ(build_reason("duplicate", QStringLiteral("wrong table")),
        QStringLiteral("Duplicate bill — wrong table"));
    EXPECT_EQ(build_reason("duplicate", QStringLiteral("  ")), QStringLiteral("Duplicate bill"));
    EXPECT_EQ(build_reason("", QString()), QStringLiteral("Other"));
}

// Sells bills with known lines at known times and reads back both the dialog's cells and the
// stored lines. The two are checked apart because an edit in the table changes the database only
// when it is saved.
class VoidBillsTest : public BillingTest {
protected:
    // A bill of ravi's with lines of 2 × 20, 1 × 15 and 1 × 10, sold `minutes` after 09:00 UTC.
    std::string sell(int minutes, const std::string &mode = "cash", const std::string &cashier = "ravi",
        int day_offset = 0)
    {
        // Each bill comes to 2 × 20 + 15 + 10 = 65 with 4 units, the starting point for the
        // amounts and spreads expected below.
        Cart cart;
        cart.add(std::nullopt, "Masala Tea", Decimal(20), 2);
        cart.add(std::nullopt, "Samosa", Decimal(15));
        cart.add(std::nullopt, "Biscuit", Decimal(10));
        // Negative minutes are allowed: -60 * 24 lands at 09:00 on the day before.
        const QDateTime at
            = QDateTime(QDate(2024, 5, 1 + day_offset), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
        return db.save_bill(cart, mode, at, std::nullopt, cashier).at("local_id").get<std::string>();
    }

    // The stored line quantities of the bill the table shows as `bill_number`.
    std::vector<long long> line_qtys(const std::string &bill_number)
    {
        // An unknown bill number makes value() throw, which fails the test instead of returning an
        // empty list. The order of the lines matters to the callers, which compare the quantities
        // one by one.
        std::vector<long long> qtys;
        for (const BillLine &line : db.get_bill_lines(db.bill_by_number(bill_number).value().id))
            qtys.push_back(line.qty);
        return qtys;
    }

    static QTableWidget *table(const VoidBillsDialog &dialog)
    {
        return testing::child<QTableWidget>(dialog, "voidBillsTable");
    }

    QString cell(const VoidBillsDialog &dialog, int row, int column)
    {
        return table(dialog)->item(row, column)->text();
    }

    // Built from the base class's directory, which exists by the time this member is initialised.
    // Dialogs given this path write their receipt files below it.
    std::string receipts = dir.file("receipts");
};

TEST_F(VoidBillsTest, ACashierSeesTheirThreeNewestBillsOfToday)
{
    // Bills are numbered in the order they are sold: T-0001 is yesterday's, T-0002 is meena's and
    // T-0003 to T-0006 are ravi's of today. Ravi has four today, so the limit of three cuts off
    // T-0003.
    sell(-60 * 24, "cash", "ravi"); // yesterday
    sell(1, "cash", "meena");
    for (int minutes : { 2, 3, 4, 5 })
        sell(minutes);
    VoidBillsDialog cashier(db, false, "ravi", receipts);
    ASSERT_EQ(table(cashier)->rowCount(), 3);
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_BILL), QStringLiteral("T-0006"));
    EXPECT_EQ(cell(cashier, 2, VoidBillsDialog::COL_BILL), QStringLiteral("T-0004"));
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_AMOUNT), QStringLiteral("₹65.00"));
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_QTY), QStringLiteral("4"));
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_PAY), QStringLiteral("CASH"));
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_STATUS), QStringLiteral("ACTIVE"));
    // The sale is given in UTC but shown in local time, so the expected text is converted in the
    // same way and the test holds in any time zone.
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_TIME),
        QDateTime(QDate(2024, 5, 1), QTime(9, 5), Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm")));

    // For the owner neither the cashier, the day nor the limit of three applies, so all six bills
    // are listed.
    VoidBillsDialog owner(db, true, "owner", receipts);
    EXPECT_EQ(table(owner)->rowCount(), 6);
}

TEST_F(VoidBillsTest, EditingTheQuantitySpreadsItAndBadTextIsPutBack)
{
    sell(1);
    sell(2, "complimentary");
    VoidBillsDialog dialog(db, false, "ravi", receipts);
    // The newest bill is on top, so row 1 is T-0001, the cash bill, and row 0 the complimentary
    // one.
    QTableWidgetItem *qty = table(dialog)->item(1, VoidBillsDialog::COL_QTY);
    for (const char *bad : { "0", "100", "abc", "2.5" }) {
        // Setting the text signals the change at once, so the dialog has already checked and
        // corrected the cell when the next line reads it.
        qty->setText(QString::fromLatin1(bad));
        EXPECT_EQ(qty->text(), QStringLiteral("4")) << bad;
    }
    qty->setText(QStringLiteral("06"));
    EXPECT_EQ(qty->text(), QStringLiteral("6"));
    EXPECT_EQ(cell(dialog, 1, VoidBillsDialog::COL_AMOUNT), QStringLiteral("₹100.00")); // 3×20 + 2×15 + 10

    // Saving the edited row keeps the spread the table showed, line by line.
    table(dialog)->selectRow(1);
    // The answer is prepared before the click, because the message box opens while the click is
    // still being handled.
    answers.box();
    testing::child<QPushButton>(dialog, "payBtn")->click();
    EXPECT_EQ(answers.last().title, QStringLiteral("Bill updated"));
    EXPECT_EQ(line_qtys("T-0001"), (std::vector<long long> { 3, 2, 1 }));

    // The amount stays at zero for a complimentary bill whatever the quantity.
    table(dialog)->item(0, VoidBillsDialog::COL_QTY)->setText(QStringLiteral("5"));
    EXPECT_EQ(cell(dialog, 0, VoidBillsDialog::COL_AMOUNT), QStringLiteral("₹0.00")); // complimentary
}

TEST_F(VoidBillsTest, ACorrectionIsSavedQueuedAndReprinted)
{
    const std::string local_id = sell(1);
    // Takes the sale itself out of the upload queue, so the one entry found there at the end must
    // come from the correction.
    db.mark_uploads_synced({ { { local_id, db.pending_sync().at(0).created_at } }, {}, {} });
    testing::LoopbackPrinter printer;
    db.set_setting(SETTING_PRINTER, printer.target());
    // The drawer is switched on so that the printed bytes can show that a correction leaves it
    // shut. With the setting off, that check would prove nothing.
    db.set_setting(SETTING_DRAWER, "1");
    VoidBillsDialog dialog(db, false, "ravi", receipts);
    table(dialog)->item(0, VoidBillsDialog::COL_QTY)->setText(QStringLiteral("6"));
    table(dialog)->selectRow(0);
    dialog.findChild<QComboBox *>(QStringLiteral("voidReason"))->setCurrentIndex(1);
    dialog.findChild<QLineEdit *>(QStringLiteral("voidNote"))->setText(QStringLiteral("typed twice"));
    answers.box();
    dialog.findChild<QPushButton *>(QStringLiteral("payBtn"))->click();

    EXPECT_EQ(answers.last().title, QStringLiteral("Bill updated"));
    const QString file = QString::fromStdString(receipts) + QStringLiteral("/T-0001.txt");
    // The message is checked from both ends: first the bill and the printer, then the receipt file
    // and the reason. The port is filled in because it belongs to the test's own printer.
    EXPECT_TRUE(answers.last().text.startsWith(
        QStringLiteral("Bill T-0001 updated.\nPrinted on 127.0.0.1:%1\n").arg(printer.port())))
        << answers.last().text.toStdString();
    EXPECT_TRUE(answers.last().text.endsWith(
        QStringLiteral("\nFile: ") + file + QStringLiteral("\nDuplicate bill — typed twice")))
        << answers.last().text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    // The second connection carries the receipt. Its bytes are compared with those built from the
    // saved file, so paper and file must have the same content.
    EXPECT_EQ(printer.connections(2).at(1), build_escpos(testing::read_file(file.toStdString())))
        << "the corrected receipt, and a correction never opens the drawer";
    EXPECT_EQ(line_qtys("T-0001"), (std::vector<long long> { 3, 2, 1 }));
    ASSERT_EQ(db.pending_sync().size(), 1u);
    EXPECT_EQ(cell(dialog, 0, VoidBillsDialog::COL_AMOUNT), QStringLiteral("₹100.00"));
    // A saved correction clears the note, so it can't slip into the reason for the next bill.
    EXPECT_TRUE(dialog.findChild<QLineEdit *>(QStringLiteral("voidNote"))->text().isEmpty());
}

// Enter in the note field or on the table leaves the bill alone; only the button saves.
TEST_F(VoidBillsTest, EnterInTheNoteOrTheTableSavesNoCorrection)
{
    sell(1);
    VoidBillsDialog dialog(db, false, "ravi", receipts);
    dialog.show();
    // Focus and key presses need a window that is really on screen, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A valid edit and a selected row are in place first, so that an Enter reaching the button
    // would really save. Otherwise the test could pass just because there was nothing to save.
    table(dialog)->item(0, VoidBillsDialog::COL_QTY)->setText(QStringLiteral("6"));
    table(dialog)->selectRow(0);
    auto *note = dialog.findChild<QLineEdit *>(QStringLiteral("voidNote"));
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("typed twice"));
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClick(note, Qt::Key_Enter);
    table(dialog)->setFocus();
    QTest::keyClick(table(dialog), Qt::Key_Return);

    // No message box at all means that the save was not even tried, since both a success and a
    // refusal would show one.
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_EQ(line_qtys("T-0001"), (std::vector<long long> { 2, 1, 1 }));
    EXPECT_EQ(note->text(), QStringLiteral("typed twice"));
    EXPECT_TRUE(dialog.isVisible());
    // In a dialog, Qt makes push buttons auto-default unless told otherwise, and Enter then clicks
    // one of them. This has to stay off for each button, including those added later.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault());
}

TEST_F(VoidBillsTest, AfterTheCounterIsClosedOnlyTheOwnerMayCorrect)
{
    sell(1);
    // The close has the same day and cashier as the bill, which is what locks the bill for ravi.
    CounterClose close;
    close.biz_date = "2024-05-01";
    close.cashier = "ravi";
    close.counted_cash = Decimal(65);
    db.save_counter_close(close);

    VoidBillsDialog cashier(db, false, "ravi", receipts);
    table(cashier)->item(0, VoidBillsDialog::COL_QTY)->setText(QStringLiteral("6"));
    table(cashier)->selectRow(0);
    answers.box();
    cashier.findChild<QPushButton *>(QStringLiteral("payBtn"))->click();
    EXPECT_EQ(answers.last().title, QStringLiteral("Cannot update bill"));
    EXPECT_EQ(answers.last().text, QStringLiteral("Counter is closed. Ask the owner to edit this bill."));
    EXPECT_EQ(line_qtys("T-0001"), (std::vector<long long> { 2, 1, 1 }));
    EXPECT_EQ(cell(cashier, 0, VoidBillsDialog::COL_QTY), QStringLiteral("6")); // the table keeps the edit

    // A new dialog reads the stored bill again, so it starts from 4 units and not from the
    // cashier's refused 6. The empty receipt path means no file is written, hence no file line in
    // the message.
    VoidBillsDialog owner(db, true, "owner", std::string());
    table(owner)->item(0, VoidBillsDialog::COL_QTY)->setText(QStringLiteral("6"));
    table(owner)->selectRow(0);
    answers.box();
    owner.findChild<QPushButton *>(QStringLiteral("payBtn"))->click();
    EXPECT_EQ(answers.last().title, QStringLiteral("Bill updated"));
    EXPECT_FALSE(answers.last().text.contains(QStringLiteral("File: ")));
    EXPECT_EQ(line_qtys("T-0001"), (std::vector<long long> { 3, 2, 1 }));
}

TEST_F(VoidBillsTest, VoidedAndUnselectedBillsAreNotChanged)
{
    const std::string local_id = sell(1);
    // The bill is voided before the dialog is built, because the table takes its status and the
    // editable flag from what it loads.
    db.void_bill(local_id, "Duplicate bill", "owner", true);
    VoidBillsDialog dialog(db, true, "owner", receipts);
    EXPECT_EQ(cell(dialog, 0, VoidBillsDialog::COL_QTY), QStringLiteral("—"));
    EXPECT_EQ(cell(dialog, 0, VoidBillsDialog::COL_STATUS), QStringLiteral("VOIDED"));
    EXPECT_FALSE(table(dialog)->item(0, VoidBillsDialog::COL_QTY)->flags() & Qt::ItemIsEditable);

    // No row is selected when the dialog opens, so the click is turned down before a bill is
    // looked at.
    answers.box();
    dialog.findChild<QPushButton *>(QStringLiteral("payBtn"))->click();
    EXPECT_EQ(answers.last().title, QStringLiteral("No bill selected"));

    // With the voided bill selected the save is still refused. The locked cell only prevents
    // typing, so the button needs this check of its own.
    table(dialog)->selectRow(0);
    answers.box();
    dialog.findChild<QPushButton *>(QStringLiteral("payBtn"))->click();
    EXPECT_EQ(answers.last().title, QStringLiteral("Already voided"));
}

} // namespace
} // namespace brewnest
