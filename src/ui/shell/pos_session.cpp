// PosWindow's login, session resume, logout and the session guard.
#include "ui/shell/pos_window.h"

#include "ui/billing/cart_panel.h"
#include "ui/billing/item_grid.h"
#include "ui/shell/login_page.h"

#include <QMessageBox>
#include <QStackedWidget>

#include <exception>

namespace brewnest {

// Shared way back to the login page. It sets its own status text, so callers with a more specific
// message must set theirs afterwards, as logout() and _on_session_refused() do.
void PosWindow::show_login()
{
    stack_->setCurrentWidget(login_page_);
    login_page_->set_busy(false);
    login_page_->refresh_saved_shop();
    login_page_->focus_password();
    set_status(QStringLiteral("Login required to take orders"));
}

void PosWindow::show_pos()
{
    stack_->setCurrentWidget(tabs_);
    grid_->focus_cards();
}

bool PosWindow::require_login()
{
    if (is_logged_in())
        return true;
    // Read before show_login() switches the page. The message appears only when the user was on
    // the tabs, not when the login page was already showing.
    const bool was_working = stack_->currentWidget() == tabs_;
    show_login();
    if (was_working)
        QMessageBox::information(
            this, QStringLiteral("Login required"), QStringLiteral("Please log in before taking orders."));
    return false;
}

// The try block also covers the steps after the login itself: if loading the categories throws,
// the token is dropped and the page shows the error. The role's tabs are applied before
// show_pos(), so the workspace does not appear with the previous user's tabs.
void PosWindow::attempt_login(const LoginValues &values)
{
    login_page_->set_busy(true);
    try {
        session_.login(values);
        _refresh_welcome_label();
        grid_->reload_categories();
        apply_role_ui();
        const int pending = pending_bill_count();
        refresh_sync_badge();
        login_page_->set_busy(false);
        login_page_->focus_password();
        show_pos();
        // A menu refusal takes precedence over the usual login text.
        set_status(QString::fromStdString(
            session_.menu_refusal().value_or(login_status_text(session_.role(), pending))));
        sync_.trigger_sync();
    } catch (const std::exception &error) {
        session_.forget_token();
        login_page_->set_busy(false);
        login_page_->show_error(QString::fromStdString(error.what()));
        set_status(QStringLiteral("Login failed"));
    }
}

void PosWindow::bootstrap_session()
{
    const Resumed resumed = session_.resume();
    if (resumed == Resumed::no) {
        show_login();
        return;
    }
    _refresh_welcome_label();
    grid_->reload_categories();
    apply_role_ui();
    show_pos();
    // An offline resume opens the workspace too; only Resumed::no leads to the login page.
    set_status(QString::fromStdString(
        resumed == Resumed::offline ? offline_status_text() : session_.menu_refusal().value_or("Online")));
    sync_.trigger_sync();
}

// Unlike logout(), this does not clear the cart, so an order in progress is not discarded here.
void PosWindow::_on_session_refused(const QString &detail)
{
    session_.forget_token();
    const int pending = pending_bill_count();
    refresh_sync_badge();
    show_login();
    QString text = QStringLiteral("Sign-in refused by the service — please log in again (%1)").arg(detail);
    // The count is filled into its own piece of text, so a "%1" inside `detail` is not replaced by
    // it.
    if (pending > 0)
        text += QStringLiteral(". %1 bill(s) waiting to sync after next login").arg(pending);
    set_status(text);
}

void PosWindow::logout()
{
    session_.logout();
    apply_role_ui();
    cart_panel_->clear_cart();
    const int pending = pending_bill_count();
    refresh_sync_badge();
    show_login();
    set_status(QString::fromStdString(logout_status_text(pending)));
}

} // namespace brewnest
