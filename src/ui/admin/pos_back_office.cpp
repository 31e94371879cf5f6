/*
 * Joins the main window, the Admin page and the menu-editing actions. A button on the Admin page
 * or a product card's menu signals the window, whose operation passes the request to the actions
 * held here. On their way back, the actions' questions about session, shop and store, and their
 * redraw and status requests, are answered by the window. Nothing is cached here, so each answer
 * reflects the window at that moment.
 */
#include "ui/admin/pos_back_office.h"

#include "ui/admin/admin_page.h"
#include "ui/billing/pos_billing.h"
#include "ui/shell/pos_window.h"

namespace brewnest {

// The window's billing part and its grid must exist before this runs, because the grid's signals
// are connected here.
PosBackOffice::PosBackOffice(PosWindow &window, AdminPage &admin_page)
    : window_(window)
    , admin_page_(admin_page)
    , actions_(*this)
{
    QObject::connect(&admin_page_, &AdminPage::add_item_requested, &window_, &PosWindow::add_item);
    QObject::connect(
        &admin_page_, &AdminPage::import_menu_requested, &window_, &PosWindow::import_menu_excel);
    QObject::connect(
        &admin_page_, &AdminPage::export_menu_requested, &window_, &PosWindow::export_menu_excel);
    QObject::connect(
        &admin_page_, &AdminPage::download_template_requested, &window_, &PosWindow::_download_menu_template);
    ItemGrid &grid = window_.billing().grid();
    // The window is the context object, so this connection ends with the window or the grid, not
    // with this object, which the lambda still uses.
    QObject::connect(&grid, &ItemGrid::edit_requested, &window_,
        [this](const QString &item_id) { window_.edit_item(item_id.toStdString()); });
    QObject::connect(
        &grid, &ItemGrid::delete_requested, &window_, [this](const QString &item_id, const QString &name) {
            window_.delete_menu_item(item_id.toStdString(), name.toStdString());
        });
}

// Without admin rights the page keeps the role and binding it had. Client and shop are those of
// this moment, so a new sign-in needs another call.
void PosBackOffice::apply_role()
{
    if (!window_.can_admin())
        return;
    admin_page_.set_actor_role(window_.session().role());
    admin_page_.bind(window_.session().api(), window_.session().shop_id(), &window_.db());
}

void PosBackOffice::refresh_admin()
{
    if (window_.can_admin())
        admin_page_.refresh();
}

bool PosBackOffice::require_login()
{
    return window_.require_login();
}

bool PosBackOffice::can_admin() const
{
    return window_.can_admin();
}

std::shared_ptr<ApiClient> PosBackOffice::api() const
{
    return window_.session().api();
}

std::string PosBackOffice::shop_id() const
{
    return window_.session().shop_id();
}

LocalDB &PosBackOffice::db()
{
    return window_.db();
}

std::optional<std::string> PosBackOffice::current_category_name() const
{
    return window_.billing().grid().current_category_name();
}

// The category bar comes first, so the grid is filled for the category that is current afterwards.
void PosBackOffice::reload_categories()
{
    window_.reload_categories();
    window_.reload_items();
}

void PosBackOffice::reload_items()
{
    window_.reload_items();
}

void PosBackOffice::set_status(const QString &text)
{
    window_.set_status(text);
}

QWidget *PosBackOffice::dialog_parent()
{
    return &window_;
}

// The window's menu-editing operations hand over to the actions.

void PosWindow::add_item()
{
    back_office_->menu_actions().add_item();
}

void PosWindow::edit_item(const std::string &item_id)
{
    back_office_->menu_actions().edit_item(item_id);
}

void PosWindow::delete_menu_item(const std::string &item_id, const std::string &name)
{
    back_office_->menu_actions().delete_menu_item(item_id, name);
}

void PosWindow::import_menu_excel()
{
    back_office_->menu_actions().import_menu_excel();
}

void PosWindow::export_menu_excel()
{
    back_office_->menu_actions().export_menu_excel();
}

void PosWindow::_download_menu_template()
{
    back_office_->menu_actions()._download_menu_template();
}

} // namespace brewnest
