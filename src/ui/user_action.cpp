#include "user_action.h"

#include "i18n/catalogue.h"
#include "services/api_error.h"
#include "ui/message_boxes.h"

namespace brewnest {

QString user_message(const std::exception &error)
{
    return QString::fromStdString(shown_message(error));
}

void show_action_failure(QWidget *parent, const QString &title, const QString &message)
{
    try {
        show_box(
            parent, QMessageBox::Warning, title, message.isEmpty() ? brewnest::tr("action.failed") : message);
    } catch (...) {
        // Nothing more can be told; the event loop must still not see it.
    }
}

} // namespace brewnest
