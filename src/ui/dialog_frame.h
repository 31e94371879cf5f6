#pragma once
// What every dialog of the back office keeps to: no button that Enter presses on its own (a
// field's Enter does that field's job only), and a size that fits the screen it opens on.

#include <QRect>
#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

namespace brewnest {

// A push button that never becomes the dialog's automatic default.
QPushButton *dialog_button(const QString &text, const char *object_name = nullptr);

// The usable area of the screen `widget` opens on (its parent's, else the primary screen);
// empty when there is no screen.
QRect available_area(const QWidget &widget);

// Resizes `dialog` to `wanted`, kept 40 px narrower and 60 px lower than the screen's usable
// area, and never lets it grow wider than that area or higher than it less 40 px.
void fit_to_screen(QWidget &dialog, QSize wanted);

} // namespace brewnest
