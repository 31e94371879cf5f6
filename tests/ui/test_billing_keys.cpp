// The keyboard on the Billing tab of the real main window: where the focus lands after a
// sign-in, the keys that jump to the search field, Enter in the search field, and the header at
// the narrowest window.
#include "shell_fixture.h"

#include "ui/billing/item_grid.h"
#include "ui/theme/theme_lumo.h"

#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace brewnest {
namespace {

using testing::child;
using testing::ScriptedAnswer;
using testing::ShellTest;

// Signs a cashier in to a visible, active window and gives one menu item a number key, so that key
// presses go through the real focus and shortcut handling.
class BillingKeysTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server.answer("POST", "/api/v1/shops/S1/bills/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
        // The login answer is scripted before the window opens, ready for `sign_in()` below.
        answer_login("cashier");
        open_window();
        window->show();
        window->activateWindow();
        // Qt gives keyboard focus to a widget only in the active window, so the focus checks would
        // mean nothing before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        sign_in();
        ASSERT_FALSE(on_login_page());
        const auto chai = db->find_item_by_name("Masala Chai");
        ASSERT_TRUE(chai);
        db->set_shortcut_key(chai->id, std::string("7"));
    }

    QLineEdit *search() const { return child<QLineEdit>(*window, "posSearch"); }
    QWidget *focused() const { return QApplication::focusWidget(); }
    // Gives the order as name, "x" and quantity, for example "Masala Chaix2", so one comparison
    // covers items, amounts and their sequence.
    QStringList order() const
    {
        QStringList names;
        for (const CartLine &line : window->cart.lines)
            names << QString::fromStdString(line.item_name) + QLatin1Char('x') + QString::number(line.qty);
        return names;
    }
};

TEST_F(BillingKeysTest, AfterSignInTheKeyboardIsOnTheCardsSoNumbersAndSpaceRingUp)
{
    ASSERT_NE(focused(), nullptr);
    EXPECT_NE(qobject_cast<ProductCard *>(focused()), nullptr) << focused()->objectName().toStdString();
    // Key 7 adds one Masala Chai by its number and Space adds one through the focused card, so
    // both land on one line with a quantity of 2.
    QTest::keyClick(focused(), Qt::Key_7);
    QTest::keyClick(focused(), Qt::Key_Space); // adds the focused card; nobody is signed out
    EXPECT_EQ(order(), QStringList { QStringLiteral("Masala Chaix2") });
    EXPECT_TRUE(window->is_logged_in());
}

TEST_F(BillingKeysTest, SlashAndCtrlFJumpToTheSearchFieldWhereASlashIsText)
{
    // This first slash only moves the focus. Had it been typed as well, the text below would read
    // "/a/b".
    QTest::keyClick(focused(), Qt::Key_Slash);
    EXPECT_EQ(focused(), search());
    QTest::keyClicks(search(), QStringLiteral("a/b"));
    EXPECT_EQ(search()->text(), QStringLiteral("a/b"));

    // The focus has to leave the field first, or the Ctrl+F check would pass without doing
    // anything.
    window->findChild<ItemGrid *>()->focus_cards();
    ASSERT_NE(focused(), search());
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focused(), search());
    EXPECT_EQ(search()->selectedText(), QStringLiteral("a/b")); // typing replaces the old search
}

TEST_F(BillingKeysTest, OnAnotherTabTheSlashIsNotTaken)
{
    // The other tab is reached as the owner, so the cashier from SetUp is signed out first.
    window->logout();
    answer_login("owner");
    sign_in();
    tabs()->setCurrentIndex(1); // Live sales
    QWidget *page = tabs()->currentWidget();
    page->setFocus();
    QList<QSignalSpy *> jumps;
    for (QShortcut *shortcut : window->findChild<ItemGrid *>()->findChildren<QShortcut *>())
        if (shortcut->key() == QKeySequence(Qt::Key_Slash) || shortcut->key() == QKeySequence(QKeySequence::Find))
            jumps << new QSignalSpy(shortcut, &QShortcut::activated);
    // Without this check, a shortcut that was renamed or removed would leave nothing to count and
    // the zeros below would pass.
    ASSERT_EQ(jumps.size(), 2);
    QTest::keyClick(focused(), Qt::Key_Slash);
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    for (QSignalSpy *spy : jumps) {
        EXPECT_EQ(spy->count(), 0);
        delete spy;
    }
    EXPECT_TRUE(page->isAncestorOf(focused()) || focused() == page);
}

TEST_F(BillingKeysTest, EnterInTheSearchAddsTheFirstMatchAndEnterOnAnEmptySearchPays)
{
    // Sweet Lassi is stored first, yet Mango Lassi is the one added: the first match is the first
    // card shown, not the oldest item.
    db->add_local_item("Sweet Lassi", Decimal::parse("40.00"), "Drinks");
    db->add_local_item("Mango Lassi", Decimal::parse("45.00"), "Drinks");
    // Puts something in the order, so that an Enter wrongly taken as "pay" would save a bill and
    // be noticed.
    QTest::keyClick(focused(), Qt::Key_7);
    search()->setFocus();
    QTest::keyClicks(search(), QStringLiteral("lassi"));
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_EQ(order(), (QStringList { QStringLiteral("Masala Chaix1"), QStringLiteral("Mango Lassix1") }));
    EXPECT_TRUE(search()->text().isEmpty());
    EXPECT_TRUE(db->list_recent_bills().empty());
    EXPECT_TRUE(answers.seen().empty());

    // A search that matches nothing takes Enter too, and pays nothing.
    QTest::keyClicks(search(), QStringLiteral("coffee"));
    // Key_Enter is the number pad's key and Key_Return the main one; the test uses both because
    // they arrive as different keys.
    QTest::keyClick(search(), Qt::Key_Enter);
    EXPECT_EQ(order().size(), 2);
    EXPECT_TRUE(db->list_recent_bills().empty());

    // With the search empty and two lines in the order, Enter now means pay, and the receipt box
    // needs an answer.
    search()->clear();
    answers.box();
    QTest::keyClick(search(), Qt::Key_Return);
    EXPECT_EQ(answers.last().title, QStringLiteral("Receipt"));
    EXPECT_EQ(db->list_recent_bills().size(), 1u);
}

// At the narrowest window the header's buttons keep clear of the search field.
TEST_F(BillingKeysTest, AtTheMinimumWidthNothingInTheHeaderOverlaps)
{
    // The sheet applies to the whole application, so it is taken off again at the end for the
    // tests that follow.
    qApp->setStyleSheet(APP_STYLESHEET);
    window->resize(1024, 660);
    QApplication::processEvents();
    QWidget *header = child<QFrame>(*window, "headerBar");
    // The field and the buttons need not share a parent, so their positions are turned into the
    // header's coordinates before they are compared.
    auto rect_in_header
        = [header](QWidget *widget) { return QRect(widget->mapTo(header, QPoint()), widget->size()); };
    const QRect field = rect_in_header(search());
    QList<QWidget *> others { child<QPushButton>(*window, "photoViewBtn"),
        child<QPushButton>(*window, "moreMenuBtn") };
    for (QWidget *other : others) {
        EXPECT_TRUE(other->isVisible());
        EXPECT_FALSE(rect_in_header(other).intersects(field)) << other->objectName().toStdString();
        EXPECT_TRUE(header->rect().contains(rect_in_header(other))) << other->objectName().toStdString();
    }
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace brewnest
