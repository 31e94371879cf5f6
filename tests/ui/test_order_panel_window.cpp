// The order panel inside the real main window: the payment-mode keys as they reach the window,
// and the panel on small and counter-sized screens, the UPI code shown.
#include "qr_scan.h"
#include "shell_fixture.h"

#include "services/qr_code.h"
#include "ui/billing/cart_panel.h"
#include "ui/billing/item_grid.h"
#include "ui/billing/upi_qr_view.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <string>

namespace brewnest {
namespace {

// This program's one screen is a 1024 × 600 netbook's; set before the application starts.
const bool netbook_screen
    = qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TW_FIXTURES_DIR "/screens/netbook_1024x600.json");

using testing::child;
using testing::nth;
using testing::ShellTest;

// A field of its own that takes F2 (as a list takes it to rename): the key is its, not the
// payment mode's.
class RenamingField : public QLineEdit {
public:
    int renames = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F2) {
            ++renames;
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

class OrderPanelWindowTest : public ShellTest {
protected:
    QFrame &panel() const { return *child<QFrame>(*window, "orderPanel"); }
    // Cash, UPI, Complimentary.
    QPushButton *mode(int index) const { return nth<QPushButton>(panel(), "payMode", index); }
    int checked_mode() const
    {
        for (int i = 0; i < 3; ++i)
            if (mode(i)->isChecked())
                return i;
        return -1;
    }
    QLineEdit *search() const { return child<QLineEdit>(*window, "posSearch"); }
    QPushButton *pay_button() const { return child<QPushButton>(panel(), "payBtn"); }

    void add_chai(int times)
    {
        auto *panel = window->findChild<CartPanel *>();
        for (int i = 0; i < times; ++i)
            panel->add_to_cart("i-chai", "Masala Chai", Decimal(20));
    }

    // `widget`'s rectangle in the window's coordinates.
    QRect in_window(const QWidget *widget) const
    {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    }
};

TEST_F(OrderPanelWindowTest, FunctionKeysPickThePaymentModeWhereverTheFocusIs)
{
    open_signed_in();
    struct Case {
        Qt::Key key;
        int mode;
    };
    const Case cases[] = { { Qt::Key_F2, 1 }, { Qt::Key_F3, 2 }, { Qt::Key_F1, 0 }, { Qt::Key_F2, 1 } };
    for (QWidget *target : { static_cast<QWidget *>(window.get()), static_cast<QWidget *>(search()) }) {
        target->setFocus();
        for (const Case &c : cases) {
            QTest::keyClick(target, c.key);
            EXPECT_EQ(checked_mode(), c.mode) << QKeySequence(c.key).toString().toStdString();
        }
        QTest::keyClick(target, Qt::Key_F1);
    }

    // The buttons say which key picks them.
    EXPECT_EQ(mode(0)->text(), QStringLiteral("Cash (F1)"));
    EXPECT_EQ(mode(1)->text(), QStringLiteral("UPI (F2)"));
    EXPECT_EQ(mode(2)->text(), QStringLiteral("Complimentary (F3)"));

    // Typing into the search field leaves the mode alone; a modified key is not the mode's.
    QTest::keyClicks(search(), QStringLiteral("chai"));
    QTest::keyClick(search(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(checked_mode(), 0);
    EXPECT_EQ(search()->text(), QStringLiteral("chai"));
}

TEST_F(OrderPanelWindowTest, FunctionKeysLeaveDialogsFieldsAndOtherTabsAlone)
{
    open_signed_in("owner");

    // The empty-order box is open: F2 there is the box's, not the payment mode's.
    int mode_in_box = -1;
    answers.then([&](QWidget *box) {
        QWidget *focus = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(focus, Qt::Key_F2);
        QTest::keyClick(focus, Qt::Key_F3);
        mode_in_box = checked_mode();
        qobject_cast<QDialog *>(box)->accept();
    });
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.idle() && mode_in_box != -1; }));
    EXPECT_EQ(answers.last().title, QStringLiteral("Order is empty"));
    EXPECT_EQ(mode_in_box, 0);
    EXPECT_EQ(checked_mode(), 0);

    auto *field = new RenamingField;
    window->findChild<ItemGrid *>()->add_to_header(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F2);
    EXPECT_EQ(field->renames, 1);
    EXPECT_EQ(checked_mode(), 0);

    for (int tab : { 1, 2 }) { // Live sales, Admin
        tabs()->setCurrentIndex(tab);
        QTest::keyClick(window.get(), Qt::Key_F2);
        EXPECT_EQ(checked_mode(), 0) << "tab " << tab;
    }
}

// A 1024 × 600 netbook: the window fits the screen, the order list scrolls, and the pay button
// and the status bar stay in sight with the UPI code shown; nothing in the panel overlaps.
TEST_F(OrderPanelWindowTest, OnALowScreenThePayButtonAndStatusBarStayInSight)
{
    ASSERT_TRUE(netbook_screen);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 600));
    db->set_setting("upi_vpa", "chai.corner@okaxis");
    open_signed_in();
    window->resize(1024, 600);
    add_chai(1);
    for (int i = 0; i < 7; ++i)
        window->findChild<CartPanel *>()->add_to_cart(
            "extra-" + std::to_string(i), "Item " + std::to_string(i), Decimal(10));
    mode(1)->click();
    QTest::qWait(20);

    ASSERT_EQ(window->size(), QSize(1024, 600));
    const QRect inside = window->rect();
    const QRect status_bar = in_window(window->statusBar());
    EXPECT_TRUE(window->statusBar()->isVisible());
    EXPECT_TRUE(inside.contains(status_bar)) << status_bar.y() << "+" << status_bar.height();
    const QRect pay = in_window(pay_button());
    EXPECT_TRUE(inside.contains(pay)) << pay.y() << "+" << pay.height();
    EXPECT_LE(pay.bottom(), status_bar.top());

    auto *list = child<QScrollArea>(panel(), "");
    EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "eight rows do not fit: the list scrolls";

    // The panel's parts, top to bottom, each inside the panel and none over another.
    const QWidget *parts[] = { child<QLabel>(panel(), "sectionTitle"), list, mode(0), mode(1), mode(2),
        child<UpiPaymentView>(panel(), "upiPayment"), child<QLabel>(panel(), "totalBig"), pay_button() };
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const QRect a = QRect(parts[i]->mapTo(&panel(), QPoint(0, 0)), parts[i]->size());
        EXPECT_TRUE(panel().rect().contains(a)) << i;
        EXPECT_TRUE(parts[i]->isVisible()) << i;
        for (std::size_t j = i + 1; j < std::size(parts); ++j) {
            const QRect b = QRect(parts[j]->mapTo(&panel(), QPoint(0, 0)), parts[j]->size());
            EXPECT_FALSE(a.intersects(b)) << i << " over " << j;
        }
    }
}

// On a counter's 1366 × 768 screen the code is drawn big enough to scan from a metre.
TEST_F(OrderPanelWindowTest, OnACounterScreenTheCodeIsAtLeastTwoHundredPixels)
{
    if (testing::zbarimg_program().isEmpty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the QR code cannot be decoded";
    db->set_setting("upi_vpa", "chai.corner@okaxis");
    open_signed_in();
    window->resize(1366, 768);
    add_chai(3);
    mode(1)->click();
    QTest::qWait(20);

    const std::string link = "upi://pay?pa=chai.corner%40okaxis&pn=&am=60.00&cu=INR&tn=Bill%20T-0001";
    auto *code = child<QrCodeView>(panel(), "upiQr");
    const QImage image = code->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(testing::scan_qr(image, tmp.file("qr.png")), link);

    // The dark modules' extent plus the quiet zone of four modules on each side.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).value() < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int modules = encode_qr(link).size;
    const int drawn = (right - left + 1) * (modules + 8) / modules;
    EXPECT_GE(drawn, 200);
    EXPECT_TRUE(window->rect().contains(in_window(pay_button())));
}

} // namespace
} // namespace brewnest
