/*
 * Gives dialogs buttons that Enter does not trigger and a size that fits their screen.
 */
#include "ui/dialog_frame.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace brewnest {

QPushButton *dialog_button(const QString &text, const char *object_name)
{
    auto *button = new QPushButton(text);
    if (object_name != nullptr)
        button->setObjectName(QLatin1String(object_name));
    // Qt makes push buttons inside a QDialog auto-default unless told otherwise.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QRect available_area(const QWidget &widget)
{
    // A dialog not shown yet is placed by its parent's window.
    const QWidget *anchor = widget.parentWidget() != nullptr ? widget.parentWidget()->window() : &widget;
    const QScreen *screen = anchor->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void fit_to_screen(QWidget &dialog, QSize wanted)
{
    const QRect area = available_area(dialog);
    // Without this check an empty area would give negative sizes.
    if (area.isEmpty()) {
        dialog.resize(wanted);
        return;
    }
    // On a 1024 x 728 area, 1180 x 560 becomes 984 x 560.
    dialog.resize(std::min(wanted.width(), area.width() - 40), std::min(wanted.height(), area.height() - 60));
    dialog.setMaximumSize(area.width(), area.height() - 40);
}

} // namespace brewnest
