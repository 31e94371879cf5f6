/*
 * Sends key presses to a bare window that hands them to the favourite hotkeys, and records which
 * items they ask to add. Digits collect in a buffer: a number that no longer one begins with adds
 * at once, while a prefix of another waits for a timer. The store holds 1, 2 and 12, so both cases
 * are at hand. Later tests assign and remove numbers through the same object, checking the store,
 * the status line and the message boxes. Expected dialogs are answered by replies queued before
 * the call that opens them.
 */
#include "billing_fixture.h"

#include "ui/billing/cart_panel.h"
#include "ui/billing/hotkeys.h"
#include "ui/billing/item_grid.h"
#include "ui/theme/theme_lumo.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace brewnest {
namespace {

using testing::BillingTest;

// Hands the keys that reach it to the hotkeys, as the main window does.
class KeyWindow : public QWidget {
public:
    // Has to be set before the first key arrives, since keyPressEvent uses it unchecked; SetUp
    // does so.
    FavouriteHotkeys *hotkeys = nullptr;
    // Stands in for the current tab and is read afresh on each key, so a test can switch it
    // midway.
    bool on_billing = true;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!hotkeys->key_press(event, on_billing))
            QWidget::keyPressEvent(event);
    }
};

// 1 is a prefix of 12 and so has to wait, while 2 begins no other number and does not.
class HotkeyTest : public BillingTest {
protected:
    Cart cart;
    void SetUp() override
    {
        one = item("Masala Tea", "20", "Tea", "1");
        two = item("Samosa", "15", "Snacks", "2");
        twelve = item("Bun", "12", "Snacks", "12");
        connect_added();
        status.listen(hotkeys);
        window.hotkeys = hotkeys;
        auto *layout = new QVBoxLayout(&window);
        // The layout makes the field a child of the window, so keys it leaves unhandled travel up
        // to KeyWindow.
        layout->addWidget(search);
    }

    void connect_added()
    {
        QObject::connect(hotkeys, &FavouriteHotkeys::add_requested,
            [this](const QString &, const QString &name, const Decimal &) { added << name; });
    }

    // Sends the digits to the window itself, so the tests using it need neither focus nor a
    // visible window.
    void type(const char *digits)
    {
        for (const char *c = digits; *c; ++c)
            QTest::keyClick(&window, *c);
    }

    KeyWindow window;
    // Built with the window's address, so it must stay declared after the window.
    FavouriteHotkeys *hotkeys = new FavouriteHotkeys(db, session, &window);
    QLineEdit *search = new QLineEdit;
    QStringList added;
    std::string one, two, twelve;
};

TEST_F(HotkeyTest, ANumberWithoutLongerOnesAddsAtOnce)
{
    type("2");
    EXPECT_EQ(added, QStringList{QStringLiteral("Samosa")});
    EXPECT_FALSE(hotkeys->timer().isActive());
    EXPECT_TRUE(hotkeys->buffer().isEmpty());
}

// "1" could still become "12", so nothing is added until the timer runs out. The 2000 ms is only
// an upper limit for the polling.
TEST_F(HotkeyTest, APrefixOfALongerNumberWaitsForTheTimer)
{
    type("1");
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(hotkeys->timer().isActive());
    EXPECT_EQ(hotkeys->timer().interval(), FavouriteHotkeys::HOTKEY_WAIT_MS);
    EXPECT_EQ(hotkeys->buffer(), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(added, QStringList{QStringLiteral("Masala Tea")}, 2000);
    EXPECT_TRUE(hotkeys->buffer().isEmpty());
}

TEST_F(HotkeyTest, TwoDigitsWithinTheWaitAddOnlyTheTwoDigitItem)
{
    type("12");
    EXPECT_EQ(added, QStringList{QStringLiteral("Bun")});
    EXPECT_FALSE(hotkeys->timer().isActive());
    // Waiting past the interval shows that the "1" typed first is not added late by a leftover
    // timer.
    QTest::qWait(FavouriteHotkeys::HOTKEY_WAIT_MS + 100);
    EXPECT_EQ(added, QStringList{QStringLiteral("Bun")});
}

TEST_F(HotkeyTest, WithoutTwelveTheOneNoLongerWaits)
{
    // The hotkeys were created earlier and are not told of this change, so they have to take the
    // numbers in use from the store as it now stands.
    db.set_shortcut_key(twelve, std::nullopt);
    type("1");
    EXPECT_EQ(added, QStringList{QStringLiteral("Masala Tea")});
}

TEST_F(HotkeyTest, AnUnusedNumberEndsAtOnceAndTheNextDigitStartsAnew)
{
    const std::string four = item("Vada", "10", "Snacks", "4");
    // No number is or begins with 3, so the buffer empties at once. Otherwise the next key would
    // be read as 34 rather than 4.
    type("3");
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(hotkeys->buffer().isEmpty());
    type("4");
    EXPECT_EQ(added, QStringList{QStringLiteral("Vada")});
}

TEST_F(HotkeyTest, EscapeDropsAWaitingDigit)
{
    type("1");
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(hotkeys->buffer().isEmpty());
    EXPECT_FALSE(hotkeys->timer().isActive());
    QTest::qWait(FavouriteHotkeys::HOTKEY_WAIT_MS + 100);
    EXPECT_TRUE(added.isEmpty());
}

// The line edit consumes digits itself, so they never travel up to the window's hotkeys.
TEST_F(HotkeyTest, DigitsTypedIntoTheSearchFieldStayThere)
{
    window.show();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("12"));
    EXPECT_EQ(search->text(), QStringLiteral("12"));
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(HotkeyTest, EnterPaysOnlyOnTheBillingTab)
{
    CartPanel panel(cart, db, session, dir.file("receipts"));
    // The cart stays empty, so the "Order is empty" box is the sign that a key reached checkout.
    QObject::connect(hotkeys, &FavouriteHotkeys::checkout_requested, &panel, &CartPanel::checkout);

    // Away from the billing tab digits are ignored too, not just Enter.
    window.on_billing = false;
    QTest::keyClick(&window, Qt::Key_Return);
    type("2");
    EXPECT_TRUE(added.isEmpty());

    window.on_billing = true;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        answers.clear();
        answers.box();
        QTest::keyClick(&window, key);
        EXPECT_EQ(answers.last().title, QStringLiteral("Order is empty"));
    }
    // From the search field too: a line edit lets Return go on to the window.
    window.show();
    search->setFocus();
    answers.clear();
    answers.box();
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(answers.last().title, QStringLiteral("Order is empty"));
}

TEST_F(HotkeyTest, AssigningNumbers)
{
    const std::string vada = item("Vada", "10", "Snacks");
    QSignalSpy changed(hotkeys, &FavouriteHotkeys::favourites_changed);

    // The request is trimmed and matched without regard to case. With 1, 2 and 12 taken, the
    // lowest free number is 3.
    hotkeys->set_favourite_hotkey(vada, QStringLiteral(" NEXT "));
    EXPECT_EQ(db.get_item(vada)->shortcut_key, std::optional<std::string>("3"));
    EXPECT_EQ(status.last(), QStringLiteral("Hotkey 3 → Vada"));
    // Its own number counts as free: it keeps 3.
    hotkeys->set_favourite_hotkey(vada, QLatin1String(FAV_REQUEST_NEXT_FREE));
    EXPECT_EQ(db.get_item(vada)->shortcut_key, std::optional<std::string>("3"));

    answers.box();
    // A number in use is refused rather than moved over: the box names its holder and Vada keeps
    // 3.
    hotkeys->set_favourite_hotkey(vada, QStringLiteral("2"));
    EXPECT_EQ(answers.last().title, QStringLiteral("Favourite key in use"));
    EXPECT_EQ(answers.last().text,
        QStringLiteral(
            "Key 2 is already used on “Samosa”.\n\nRemove key 2 from that item first, then assign it here."));
    EXPECT_EQ(db.get_item(vada)->shortcut_key, std::optional<std::string>("3"));

    answers.box();
    hotkeys->set_favourite_hotkey(vada, QStringLiteral("100"));
    EXPECT_EQ(answers.last().title, QStringLiteral("Invalid key"));

    // The number dialog blocks the call below, so its callback is queued first.
    answers.then([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->intValue(), 3); // starts at the current number
        dialog->setIntValue(42);
        dialog->accept();
    });
    hotkeys->set_favourite_hotkey(vada, QLatin1String(FAV_REQUEST_ASK));
    EXPECT_EQ(db.get_item(vada)->shortcut_key, std::optional<std::string>("42"));

    hotkeys->set_favourite_hotkey(vada, QString());
    EXPECT_FALSE(db.get_item(vada)->shortcut_key);
    EXPECT_EQ(status.last(), QStringLiteral("Removed hotkey from Vada"));
    // The four are the two next-free requests, the 42 and the removal. Asking again counts
    // although the number stayed 3; the refused 2 and 100 do not.
    EXPECT_EQ(changed.count(), 4);

    // Once logged out, a free and valid number is not assigned either.
    session.logout();
    hotkeys->set_favourite_hotkey(vada, QStringLiteral("5"));
    EXPECT_FALSE(db.get_item(vada)->shortcut_key);
}

// A deleted item still holds its number, so 12 is not free even though no listed item shows it.
TEST_F(HotkeyTest, ANumberHeldByADeletedItemIsRefusedWithTheStoresMessage)
{
    const std::string vada = item("Vada", "10", "Snacks");
    db.delete_item(twelve); // keeps 12
    answers.box();
    hotkeys->set_favourite_hotkey(vada, QStringLiteral("12"));
    EXPECT_EQ(answers.last().title, QStringLiteral("Favourite key in use"));
    EXPECT_FALSE(answers.last().text.isEmpty());
    EXPECT_FALSE(db.get_item(vada)->shortcut_key);
}

// Under the program's sheet the number's spin box keeps its arrows.
TEST_F(HotkeyTest, TheNumberDialogHasArrows)
{
    const std::string vada = item("Vada", "10", "Snacks");
    // The sheet applies to the whole application, so it is reset below before it can affect other
    // tests.
    qApp->setStyleSheet(APP_STYLESHEET);
    // Starting at 0 makes the final check fail if the dialog never opens.
    int arrow_width = 0;
    answers.then([&](QWidget *modal) {
        auto *spin = modal->findChild<QSpinBox *>();
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        // The style needs the widget's state and both arrow parts in the option before it can work
        // out the rectangle of the up arrow.
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        arrow_width
            = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin).width();
        qobject_cast<QDialog *>(modal)->reject();
    });
    hotkeys->set_favourite_hotkey(vada, QLatin1String(FAV_REQUEST_ASK));
    qApp->setStyleSheet(QString());
    EXPECT_GE(arrow_width, 20);
}

TEST_F(HotkeyTest, TheOtherItemsNameInTheInUseBoxIsPlainText)
{
    const std::string vada = item("Vada", "10", "Snacks");
    item("<b>Bold</b>", "10", "Snacks", "5");
    // Stays empty if the dialog is not a QMessageBox, and an empty optional never equals
    // PlainText.
    std::optional<Qt::TextFormat> format;
    QString text;
    answers.then([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            format = box->textFormat();
            text = box->text();
        }
        qobject_cast<QDialog *>(modal)->accept();
    });
    hotkeys->set_favourite_hotkey(vada, QStringLiteral("5"));
    EXPECT_EQ(format, Qt::PlainText);
    // The tags must appear literally; as rich text Qt would render the name in bold and hide them.
    EXPECT_TRUE(text.contains(QStringLiteral("“<b>Bold</b>”")));
}

} // namespace
} // namespace brewnest
