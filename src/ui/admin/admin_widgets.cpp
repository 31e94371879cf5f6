#include "ui/admin/admin_widgets.h"

#include <QPushButton>
#include <QScrollArea>

namespace brewnest {

QPushButton *pointing_button(const QString &text, const char *object_name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(object_name));
    button->setCursor(Qt::PointingHandCursor);
    // Pages are placed in dialogs too; Enter in a field there must not press this.
    button->setAutoDefault(false);
    return button;
}

QScrollArea *plain_scroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // setWidget turns the content's own fill on; the theme's background is the page's.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace brewnest
