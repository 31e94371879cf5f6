/*
 * Application-wide event filter that passes the wheel from an unfocused combo box or spin box to a
 * scroll area around it. On Polish it stops such widgets taking the focus by wheel. On Wheel it
 * leaves a focused one alone; otherwise it finds the area, sends a rebuilt event to the area's
 * viewport and swallows the original. With no area around the widget, the event goes through
 * unchanged.
 */
#include "ui/theme/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace brewnest {
namespace {

bool takes_values_by_wheel(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) != nullptr
        || qobject_cast<const QAbstractSpinBox *>(object) != nullptr;
}

bool can_scroll(const QAbstractScrollArea &area, const QWheelEvent &wheel)
{
    // The larger axis picks the bar and a tie goes to the vertical one: (0, -120) asks the
    // vertical bar. Only the bar's range counts, not its position, so an area already at its end
    // still answers true.
    const QPoint delta = wheel.angleDelta();
    const bool across = std::abs(delta.x()) > std::abs(delta.y());
    const QScrollBar *bar = across ? area.horizontalScrollBar() : area.verticalScrollBar();
    return bar->maximum() > bar->minimum();
}

// The innermost scroll area around `widget`, within its window, that can move the wheel's way;
// else the innermost one at all.
QAbstractScrollArea *scroll_area_around(QWidget *widget, const QWheelEvent &wheel)
{
    QAbstractScrollArea *innermost = nullptr;
    for (QWidget *up = widget; up != nullptr && !up->isWindow(); up = up->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(up->parentWidget());
        // Only what sits inside the viewport moves with the area; its other children do not count.
        if (area == nullptr || up != area->viewport())
            continue;
        if (can_scroll(*area, wheel))
            return area;
        if (innermost == nullptr)
            innermost = area;
    }
    return innermost;
}

const QString GUARD_NAME = QStringLiteral("wheelGuard");

class WheelGuard : public QObject {
public:
    explicit WheelGuard(QObject *parent)
        : QObject(parent)
    {
        setObjectName(GUARD_NAME);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && takes_values_by_wheel(watched)) {
            // Qt's default lets the wheel hand these widgets the focus first, which would
            // defeat the check below.
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || !takes_values_by_wheel(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->hasFocus())
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        QAbstractScrollArea *area = scroll_area_around(widget, *wheel);
        if (area == nullptr)
            return false;
        QWidget *viewport = area->viewport();
        // The position is mapped anew because the viewport has its own coordinates. sendEvent
        // passes this filter again, which lets the event through because the viewport is neither a
        // combo box nor a spin box.
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
            wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
            wheel->inverted(), Qt::MouseEventNotSynthesized, wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &scroll);
        wheel->accept();
        return true;
    }
};

} // namespace

void install_wheel_guard(QApplication &app)
{
    if (app.findChild<QObject *>(GUARD_NAME, Qt::FindDirectChildrenOnly) == nullptr)
        app.installEventFilter(new WheelGuard(&app));
}

} // namespace brewnest
