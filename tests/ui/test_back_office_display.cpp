// What the back office puts on screen: names and service texts from outside shown as the
// characters they are (never as markup that draws a local picture or huge text), the receipt
// preview in the receipt's font, dialogs that fit the screen, and dialog buttons as high as the
// fields beside them.

#include "admin_fixture.h"
#include "billing_fixture.h"

#include "services/api_client.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/menu_actions.h"
#include "ui/day/counter_close.h"
#include "ui/day/void_bills.h"
#include "ui/message_boxes.h"
#include "ui/theme/theme_lumo.h"
#include "ui/user_action.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace brewnest {
namespace {

using testing::BillingTest;
using testing::ScriptedAnswer;
using testing::shows_characters;

// A name that, read as markup, draws a 600 px picture from this PC's disk.
const QString PICTURE_NAME
    = QStringLiteral(R"(<img src="/usr/share/pixmaps/debian-logo.png" width="600" height="600">)");
// Read as markup, this would show as a bold "Ravi" with the tags gone; shown as typed, all eleven
// characters stay visible.
const QString BOLD_NAME = QStringLiteral("<b>Ravi</b>");

// Checks a label in three ways, because one alone could miss a fault: the stored text is
// unchanged, the label is set to show characters, and its size hint stays under 100 px, which a
// 600 px picture would exceed. A null label ends this helper but not the test that called it.
void expect_shown_as_characters(const QLabel *label, const QString &text)
{
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(shows_characters(*label));
    EXPECT_LT(label->sizeHint().height(), 100) << "no picture is drawn";
}

class PlainNamesTest : public BillingTest {
protected:
    // Answers the next message box (No to a question) and notes whether it showed its text as
    // characters.
    void note_next_box()
    {
        // The answer is queued before the action that opens the box, since a modal box keeps the
        // click from returning until something answers it.
        answers.then([this](QWidget *window) {
            auto *box = qobject_cast<QMessageBox *>(window);
            ASSERT_NE(box, nullptr);
            boxes_plain.push_back(box->textFormat() == Qt::PlainText);
            (box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->buttons().first())->click();
        });
    }
    // One entry for each answered box. The tests compare the whole vector, so a box that never
    // opened fails them just as a box showing markup does.
    std::vector<bool> boxes_plain;
};

TEST_F(PlainNamesTest, StaffRowsAndTheirBoxesShowNamesAsTyped)
{
    const std::string list = "/api/v1/owner/shops/S1/cashiers";
    nlohmann::ordered_json staff = nlohmann::ordered_json::array();
    staff.push_back({ { "id", "u1" }, { "username", PICTURE_NAME.toStdString() }, { "role", "cashier" },
        { "is_active", true } });
    staff.push_back({ { "id", "u2" }, { "username", BOLD_NAME.toStdString() }, { "role", "manager" },
        { "is_active", true } });
    // Both answers are scripted before `bind`, because the page's rows are filled from this list
    // and are checked straight afterwards. The shop in the path has to match the "S1" given to
    // `bind`.
    server.answer("GET", list, ScriptedAnswer::json(200, staff.dump()));
    // The reply carries no username, so the name expected in the box below cannot have come from
    // it.
    server.answer("POST", list, ScriptedAnswer::json(201, R"({"id": "u9", "role": "cashier"})"));
    AdminPage page;
    page.set_actor_role("owner");
    page.bind(std::make_shared<ApiClient>(server.base_url(), std::string("tok")), "S1", &db);

    const QList<QFrame *> rows = testing::staff_rows(page);
    ASSERT_EQ(rows.size(), 2);
    expect_shown_as_characters(testing::child<QLabel>(*rows[0], "kvValue"), PICTURE_NAME);
    // The avatar shows the first character of the name, which here is the "<" that opens the tag.
    expect_shown_as_characters(testing::child<QLabel>(*rows[0], "staffAvatar"), QStringLiteral("<"));
    expect_shown_as_characters(testing::child<QLabel>(*rows[1], "kvValue"), BOLD_NAME);

    testing::child<QLineEdit>(page, "staffName")->setText(BOLD_NAME);
    testing::child<QLineEdit>(page, "staffPassword")->setText(QStringLiteral("pass-word"));
    note_next_box();
    testing::button_with_text(page, QStringLiteral("Add staff"))->click();
    note_next_box(); // the question names the user
    // The rows are looked up again instead of being taken from `rows`, which may be out of date
    // after the add. No DELETE answer is scripted, since the question gets a No.
    testing::button_with_text(*testing::staff_rows(page)[1], QStringLiteral("Delete"))->click();
    EXPECT_EQ(boxes_plain, (std::vector<bool> { true, true }));
    // Entry 0 is the box that followed "Add staff"; the role after the dot is the one the form had
    // when nothing was chosen.
    EXPECT_EQ(answers.seen().at(0).text, BOLD_NAME + QStringLiteral(" · Cashier"));
}

TEST_F(PlainNamesTest, DayScreensAndTheOverviewShowOutsideTextAsTyped)
{
    CounterCloseDialog close(db, PICTURE_NAME.toStdString(), nullptr);
    expect_shown_as_characters(testing::child<QLabel>(close, "closeHeading"),
        QStringLiteral("Counter close for 2024-05-01 — ") + PICTURE_NAME);

    // The dialog needs a saved bill, or there would be no row 0 to select in its table.
    Cart cart;
    cart.add(std::nullopt, "Masala Tea", Decimal(20));
    db.save_bill(cart, "cash", std::nullopt, std::nullopt, "ravi");
    VoidBillsDialog bills(db, false, "ravi", std::string());
    testing::child<QTableWidget>(bills, "voidBillsTable")->selectRow(0);
    bills.findChild<QComboBox *>(QStringLiteral("voidReason"))->setCurrentIndex(4); // other
    bills.findChild<QLineEdit *>(QStringLiteral("voidNote"))->setText(BOLD_NAME);
    note_next_box();
    bills.findChild<QPushButton *>(QStringLiteral("payBtn"))->click();
    // The typed note is the last line of the question, so comparing the end is enough and leaves
    // the wording before it free to change.
    EXPECT_TRUE(answers.last().text.endsWith(QStringLiteral("\n") + BOLD_NAME));

    // The name is stored before `bind`, which reads it for the overview. With a null client the
    // page has just the local store to draw from.
    db.set_setting(SETTING_SHOP_NAME, PICTURE_NAME.toStdString());
    AdminPage page;
    page.bind(nullptr, std::string(), &db);
    QLabel *shop_name = nullptr;
    // Several labels share the name "kvValue", so the shop's is found by its exact text. If the
    // page altered the text, `shop_name` stays null and the helper below reports it.
    for (QLabel *value : testing::live_children<QLabel>(page, "kvValue"))
        if (value->text() == PICTURE_NAME)
            shop_name = value;
    expect_shown_as_characters(shop_name, PICTURE_NAME);

    note_next_box();
    // The exception's own text ends up in the box, so words from a library or a disk error need
    // the same plain display as names do.
    run_user_action(
        nullptr, QStringLiteral("Save failed"), [] { throw std::runtime_error("<b>disk</b> full"); });
    EXPECT_EQ(answers.last().text, QStringLiteral("<b>disk</b> full"));
    EXPECT_EQ(boxes_plain, (std::vector<bool> { true, true }));
}

TEST(ReceiptBox, ShowsTheReceiptMonospacedAndTallEnoughForFifteenLines)
{
    QStringList receipt { QStringLiteral("        Demo Tea Shop"), QStringLiteral("Bill: T-0001") };
    // A field width of 2 pads the number, so "Item  1" and "Item 15" take the same room and the
    // amounts stay in one column.
    for (int line = 1; line <= 15; ++line)
        receipt << QStringLiteral("Item %1 x1                 20.00").arg(line, 2);
    receipt << QStringLiteral("TOTAL                     300.00");
    testing::ModalAnswers answers;
    bool fixed_pitch = false;
    int rows_shown = 0;
    // What is measured goes into locals, because the box is open just while this handler runs and
    // the checks come after `show_receipt_box` has returned.
    answers.then([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        // The details button is found by its role and not by its text. Until it is clicked, the
        // text field with the receipt is hidden and has no useful height.
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click(); // "Show Details…"
        // Lets the box lay itself out at its expanded size before the height is read.
        QCoreApplication::processEvents();
        auto *details = window->findChild<QTextEdit *>();
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isVisible());
        fixed_pitch = QFontInfo(details->font()).fixedPitch();
        // Whole-number division counts full lines only: at 20 px a line, a 299 px viewport gives
        // 14 and fails the check for 15.
        rows_shown = details->viewport()->height() / QFontMetrics(details->font()).lineSpacing();
        qobject_cast<QDialog *>(window)->accept();
    });
    show_receipt_box(
        nullptr, QStringLiteral("Receipt"), QStringLiteral("Bill saved."), receipt.join(QLatin1Char('\n')));
    EXPECT_TRUE(fixed_pitch) << "amounts and rules line up";
    EXPECT_GE(rows_shown, 15);
}

class DialogFitTest : public BillingTest {
protected:
    QRect screen_area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The window is shown first, since its final size is known only then. The frame must fit, the
    // smallest size the layout accepts must fit, and the maximum width must keep it from growing
    // past the screen later.
    void expect_fits(QWidget &dialog)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_LE(dialog.frameGeometry().width(), screen_area().width());
        EXPECT_LE(dialog.minimumSizeHint().width(), screen_area().width()) << "cannot be made to fit";
        EXPECT_LE(dialog.maximumWidth(), screen_area().width());
    }
};

// The offscreen screen is 800 px wide, narrower than the 1024 px the window is made for.
TEST_F(DialogFitTest, RecentBillsAndCounterCloseFitTheScreen)
{
    // Guards the premise of the test: on a wide screen the dialogs would fit without any effort
    // and the checks would prove nothing.
    ASSERT_LT(screen_area().width(), 1180);
    Cart cart;
    cart.add(std::nullopt, "Masala Tea", Decimal(20));
    // A long payment mode is used on purpose; "cash" or "upi" would fit even in a column that is
    // too narrow.
    db.save_bill(cart, "complimentary", std::nullopt, std::nullopt, "ravi");
    VoidBillsDialog owner(db, true, "owner", std::string());
    expect_fits(owner);
    auto *table = testing::child<QTableWidget>(owner, "voidBillsTable");
    const QString mode = table->item(0, VoidBillsDialog::COL_PAY)->text();
    EXPECT_EQ(mode, QStringLiteral("COMPLIMENTARY"));
    // The column must hold the measured text with 8 px to spare, so the mode is not cut off at the
    // cell's edges.
    EXPECT_GE(table->columnWidth(VoidBillsDialog::COL_PAY), table->fontMetrics().horizontalAdvance(mode) + 8)
        << "the payment mode shows whole";
    auto *button = owner.findChild<QPushButton *>(QStringLiteral("payBtn"));
    EXPECT_GE(
        button->width(), button->fontMetrics().horizontalAdvance(QStringLiteral("Update quantity & reprint")))
        << "the button's text shows whole";

    CounterCloseDialog close(db, "ravi", nullptr);
    expect_fits(close);
}

TEST(DialogButtons, PlainButtonsStandAsHighAsTheFieldsBesideThem)
{
    QDialog dialog;
    dialog.setStyleSheet(APP_STYLESHEET);
    auto *layout = new QVBoxLayout(&dialog);
    auto *close = new QPushButton(QStringLiteral("Close"));
    // In a button's text "&&" is drawn as a single "&"; one alone would mark a shortcut letter.
    auto *save = new QPushButton(QStringLiteral("✓ Save && Sync"));
    auto *field = new QLineEdit;
    auto *choice = new QComboBox;
    choice->addItem(QStringLiteral("Milk"));
    // Stacked one below another, each widget gets a height of its own, so equal heights come from
    // the style sheet and not from sharing a row.
    for (QWidget *widget : std::initializer_list<QWidget *> { close, save, field, choice })
        layout->addWidget(widget);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(close->height(), field->height());
    EXPECT_EQ(save->height(), field->height());
    EXPECT_EQ(choice->height(), field->height());

    // A message box makes its own buttons, so they are checked separately, against the field of
    // the first dialog, which is still open.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete"), QStringLiteral("Delete?"),
        QMessageBox::Yes | QMessageBox::No);
    box.setStyleSheet(APP_STYLESHEET);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.button(QMessageBox::Yes)->height(), field->height());
    EXPECT_EQ(box.button(QMessageBox::No)->height(), field->height());
}

} // namespace
} // namespace brewnest
