#pragma once
// Small widget builders shared by the Admin page's panels.

#include <QString>

class QPushButton;
class QScrollArea;
class QWidget;

namespace brewnest {

// A button with the pointing-hand cursor and the object name the theme styles it by.
QPushButton *pointing_button(const QString &text, const char *object_name);

// A frameless scroll area that resizes `content` and lets the page background show through.
QScrollArea *plain_scroll(QWidget *content);

} // namespace brewnest
