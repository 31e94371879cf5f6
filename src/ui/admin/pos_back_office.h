#pragma once
// The main window's back-office wiring: the Admin tab's page and the menu-editing actions,
// which the Admin page's buttons and the product cards' menus start. It is the actions'
// host: session, grid and status requests go back to the window.

#include "ui/admin/menu_actions.h"

namespace brewnest {

class AdminPage;
class PosWindow;

class PosBackOffice : public MenuHost {
public:
    PosBackOffice(PosWindow &window, AdminPage &admin_page);

    AdminPage &admin_page() { return admin_page_; }
    MenuActions &menu_actions() { return actions_; }

    // Hands the signed-in owner's or manager's role and context to the Admin page.
    void apply_role();
    // Unforced: the page decides whether it is time to reload.
    void refresh_admin();

    bool require_login() override;
    bool can_admin() const override;
    std::shared_ptr<ApiClient> api() const override;
    std::string shop_id() const override;
    LocalDB &db() override;
    std::optional<std::string> current_category_name() const override;
    void reload_categories() override;
    void reload_items() override;
    void set_status(const QString &text) override;
    QWidget *dialog_parent() override;

private:
    PosWindow &window_;
    AdminPage &admin_page_;
    MenuActions actions_;
};

} // namespace brewnest
