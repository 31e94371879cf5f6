// The mouse wheel over a combo box or spin box inside a scroll area: it scrolls the area until
// the box has the focus, and only then changes its value. The wheel events are spontaneous, as
// the window system delivers them, so Qt's own wheel-focus rule takes part.

#include "find_widgets.h"
#include "manual_clock.h"
#include "temp_dir.h"

#include "db/local_db.h"
#include "ui/admin/admin_page.h"
#include "ui/theme/wheel_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace brewnest::testing {
namespace {

// One notch down over the middle of `widget`.
void wheel_down(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(widget, &wheel);
}

QScrollBar *bar_around(QWidget *widget)
{
    for (QWidget *up = widget; up != nullptr; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            return area->verticalScrollBar();
    return nullptr;
}

class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override { install_wheel_guard(*qApp); }
};

TEST_F(WheelGuardTest, AdminComboBoxesScrollThePanelUntilFocused)
{
    TempDir dir;
    ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB db { dir.file("pos/brewnest.db"), &clock };
    AdminPage page;
    page.bind(nullptr, std::string(), &db);
    page.resize(1024, 300); // low enough that the receipt panel scrolls
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    button_with_text(page, QStringLiteral("Receipt"))->click();
    QCoreApplication::processEvents();

    for (const char *name : { "printerPaper", "receiptTemplate" }) {
        SCOPED_TRACE(name);
        auto *combo = child<QComboBox>(page, name);
        QScrollBar *bar = bar_around(combo);
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum() / 2);
        combo->setCurrentIndex(0);
        combo->clearFocus();
        const int before = bar->value();

        wheel_down(combo);
        EXPECT_EQ(combo->currentIndex(), 0) << "the choice stays as it was";
        EXPECT_GT(bar->value(), before) << "the panel scrolls instead";
        EXPECT_FALSE(combo->hasFocus());

        combo->setFocus();
        wheel_down(combo);
        EXPECT_EQ(combo->currentIndex(), 1) << "a focused box takes the wheel";
    }
}

TEST_F(WheelGuardTest, SpinBoxesAlikeAndBoxesOutsideScrollAreasAsQtHasThem)
{
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *loose = new QSpinBox;
    outer->addWidget(loose);
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    auto *spin = new QSpinBox;
    inner->addWidget(spin);
    inner->addSpacing(2000);
    area->setWidget(content);
    outer->addWidget(area);
    window.resize(300, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    wheel_down(spin);
    EXPECT_EQ(spin->value(), 0);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);

    loose->setValue(5);
    wheel_down(loose);
    EXPECT_EQ(loose->value(), 4) << "outside a scroll area nothing can scroll, so the box takes it";
}

} // namespace
} // namespace brewnest::testing
