/*
 * Builds the billing components on the window's widgets, connects their signals and acts as the
 * host they call back into. Requests for session, status and badge go on to the window, while a
 * sync request goes to the sync component. In the other direction, the window's own billing
 * methods and key presses are passed to these components.
 */
#include "ui/billing/pos_billing.h"

#include "ui/billing/more_menu.h"
#include "ui/billing/more_menu_actions.h"
#include "ui/shell/pos_window.h"

#include <QStackedWidget>
#include <QTabWidget>

namespace brewnest {
namespace {

// Both initialisers are positional, so their order must match the field order of the target
// structs.
ItemGridWidgets grid_widgets(const PosFrame &f) { return {f.search, f.photo_btn, f.cat_layout, f.cat_group, f.grid}; }

CartPanelWidgets cart_widgets(const PosFrame &f)
{
    return {f.cart_layout, f.clear_btn, f.pay_cash, f.pay_upi, f.pay_comp, f.pay_group, f.subtotal, f.total,
        f.pay_btn};
}

} // namespace

// Members are built in declaration order, and components receive *this before the later ones
// exist. A component's constructor must therefore not call trigger_sync on the host, since sync_
// comes last.
PosBilling::PosBilling(PosWindow &window)
    : window_(window)
    , grid_(window.db(), *this, grid_widgets(window.frame()))
    , cart_panel_(window.cart, window.db(), *this, window.receipts_dir().toStdString(), cart_widgets(window.frame()))
    , hotkeys_(window.db(), *this)
    , more_menu_(new MoreMenu(window.frame().more_btn, &window))
    , sync_(window.db(), *this)
{
    auto add = [this](const QString &id, const QString &name, const Decimal &price) {
        cart_panel_.add_to_cart(id.toStdString(), name.toStdString(), price);
    };
    QObject::connect(&grid_, &ItemGrid::add_requested, &cart_panel_, add);
    QObject::connect(&hotkeys_, &FavouriteHotkeys::add_requested, &cart_panel_, add);
    QObject::connect(&hotkeys_, &FavouriteHotkeys::checkout_requested, &cart_panel_, &CartPanel::checkout);
    // A favourite chosen in the grid travels to the hotkeys, whose favourites_changed then reloads
    // the grid so the tiles show the new number.
    QObject::connect(&grid_, &ItemGrid::fav_hotkey_requested, &hotkeys_,
        [this](const QString &id, const QString &request) { hotkeys_.set_favourite_hotkey(id.toStdString(), request); });
    QObject::connect(&hotkeys_, &FavouriteHotkeys::favourites_changed, &grid_, &ItemGrid::reload_items);

    MoreMenuPopup *popup = more_menu_->popup();
    QObject::connect(popup, &MoreMenuPopup::sync_clicked, &sync_, &BackgroundSync::trigger_sync);
    // The menu is a child of the window, not of this object. With sync_ as context, these lambdas
    // are disconnected when sync_ is destroyed and cannot run on a dead host.
    QObject::connect(popup, &MoreMenuPopup::recent_clicked, &sync_, [this] {
        open_void_bills(*this, window_.db(), window_.is_owner(), window_.receipts_dir().toStdString());
        if (window_.is_owner())
            window_.bind_live_sales();
    });
    QObject::connect(popup, &MoreMenuPopup::close_clicked, &sync_, [this] {
        // The backup depends on the local save, so it also runs when the upload failed.
        if (open_counter_close(*this, window_.db()))
            window_.backups().back_up_now();
    });
}

bool PosBilling::require_login() { return window_.require_login(); }

bool PosBilling::is_logged_in() const { return window_.is_logged_in(); }

bool PosBilling::can_admin() const { return window_.can_admin(); }

std::string PosBilling::current_user() const { return window_.current_user(); }

std::shared_ptr<ApiClient> PosBilling::api() const { return window_.session().api(); }

std::string PosBilling::shop_id() const { return window_.session().shop_id(); }

void PosBilling::set_status(const QString &text) { window_.set_status(text); }

int PosBilling::pending_bill_count() const { return window_.pending_bill_count(); }

void PosBilling::refresh_sync_badge() { window_.refresh_sync_badge(); }

void PosBilling::trigger_sync() { sync_.trigger_sync(); }

QWidget *PosBilling::dialog_parent() { return &window_; }

// The window's billing operations hand over to the components.

void PosWindow::reload_categories() { billing_->grid().reload_categories(); }

// billing_ is used unchecked here and in the neighbouring methods, so it must be set before they
// run.
void PosWindow::reload_items() { billing_->grid().reload_items(); }

void PosWindow::_refresh_images_btn() { billing_->grid()._refresh_images_btn(); }

void PosWindow::refresh_cart() { billing_->cart_panel().refresh_cart(); }

void PosWindow::trigger_sync() { billing_->sync().trigger_sync(); }

void PosWindow::keyPressEvent(QKeyEvent *event)
{
    // Both levels are tested because the tab widget keeps its current tab while the stack shows
    // another page.
    const bool on_billing = stack_->currentWidget() == tabs_ && tabs_->currentWidget() == billing_page_;
    // The hotkeys see the key on other pages too, with on_billing false; the base class gets only
    // what they decline.
    if (!billing_->hotkeys().key_press(event, on_billing))
        QMainWindow::keyPressEvent(event);
}

} // namespace brewnest
