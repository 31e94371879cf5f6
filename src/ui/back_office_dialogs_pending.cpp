// The counter close and recent-bills dialogs come with the back-office screens, which replace
// these two functions; until then each row says so and changes nothing.
#include "ui/more_menu_actions.h"

#include <QMessageBox>

namespace brewnest {

std::optional<CounterClose> run_counter_close_dialog(LocalDB &, const std::string &, QWidget *parent)
{
    QMessageBox::information(parent, QStringLiteral("Close counter"),
        QStringLiteral("The counter close screen is not part of this build yet."));
    return std::nullopt;
}

void run_void_bills_dialog(LocalDB &, bool, const std::string &, const std::string &, QWidget *parent)
{
    QMessageBox::information(parent, QStringLiteral("Recent bills"),
        QStringLiteral("The recent bills screen is not part of this build yet."));
}

} // namespace brewnest
