#pragma once
// Every action a user starts (a button, a menu entry, a key, a timer) runs through
// `run_user_action`: whatever the store, the service client or the file system raise is shown
// to the user in a box and never thrown into Qt's event loop, which would end the program.

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace brewnest {

// What the user reads of a failure: the service's own `detail` when it gave one, else the
// message as it stands. The full message stays in the exception for logs and tests.
QString user_message(const std::exception &error);

// Shows `message` under `title` in a warning box over `parent`.
void show_action_failure(QWidget *parent, const QString &title, const QString &message);

// Runs `action`; on a failure shows it under `title` and answers false.
template <typename Action>
bool run_user_action(QWidget *parent, const QString &title, Action &&action) noexcept
{
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const std::exception &error) {
        show_action_failure(parent, title, user_message(error));
    } catch (...) {
        show_action_failure(parent, title, QString());
    }
    return false;
}

} // namespace brewnest
