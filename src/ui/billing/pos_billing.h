#pragma once
// The billing components of the main window (item grid, cart panel and checkout, favourite
// hotkeys, ☰ popover, background sync), built on the window's frame and wired to each other.
// It is their host: session, status and badge requests go back to the window.

#include "ui/billing/billing_host.h"
#include "ui/billing/cart_panel.h"
#include "ui/billing/hotkeys.h"
#include "ui/billing/item_grid.h"
#include "ui/billing/sync_worker.h"

namespace brewnest {

class MoreMenu;
class PosWindow;

class PosBilling : public BillingHost {
public:
    explicit PosBilling(PosWindow &window);

    ItemGrid &grid() { return grid_; }
    CartPanel &cart_panel() { return cart_panel_; }
    FavouriteHotkeys &hotkeys() { return hotkeys_; }
    MoreMenu &more_menu() { return *more_menu_; }
    BackgroundSync &sync() { return sync_; }

    bool require_login() override;
    bool is_logged_in() const override;
    bool can_admin() const override;
    std::string current_user() const override;
    std::shared_ptr<ApiClient> api() const override;
    std::string shop_id() const override;
    void set_status(const QString &text) override;
    int pending_bill_count() const override;
    void refresh_sync_badge() override;
    void trigger_sync() override;
    QWidget *dialog_parent() override;

private:
    PosWindow &window_;
    ItemGrid grid_;
    CartPanel cart_panel_;
    FavouriteHotkeys hotkeys_;
    MoreMenu *more_menu_; // a child of the window
    BackgroundSync sync_;
};

} // namespace brewnest
