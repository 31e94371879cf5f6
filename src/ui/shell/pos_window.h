#pragma once
// The main window: a stack of the login page and the workspace tabs (Billing, Live sales,
// Admin). A façade: the frame, the session and each billing concern live in their own files
// and the window's operations hand over to them.

#include "billing/cart.h"
#include "ui/shell/pos_frame.h"
#include "workflows/backup_scheduler.h"
#include "workflows/session.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class QStackedWidget;
class QTabWidget;

namespace brewnest {

class LocalDB;
class LoginPage;
class OwnerReportsPage;
class PosBackOffice;
class PosBilling;

class PosWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int SYNC_INTERVAL_MS = 15000;
    static constexpr int PENDING_INTERVAL_MS = 3000;
    static constexpr int BOOTSTRAP_DELAY_MS = 100;

    // `receipts_dir` is where receipt files go (the data root's receipts folder).
    PosWindow(LocalDB &db, QString receipts_dir, QWidget *parent = nullptr);
    ~PosWindow() override;

    // ---- frame and roles (pos_window.cpp) ----
    void set_status(const QString &text);
    void apply_ui_language();
    void _refresh_welcome_label();
    std::string current_user() const;
    bool is_logged_in() const;
    bool is_owner() const;
    bool can_admin() const;
    void apply_role_ui();
    int pending_bill_count() const;
    void refresh_sync_badge();

    // ---- login and session (pos_session.cpp) ----
    void show_login();
    void show_pos();
    // True with a session; otherwise shows the login page (and says why when it left the
    // workspace). Every billing and back-office action starts with it.
    bool require_login();
    void logout();
    void attempt_login(const LoginValues &values);
    void bootstrap_session();

    // ---- item grid, cart panel, hotkeys and background sync (pos_billing.cpp) ----
    void reload_categories();
    void reload_items();
    void _refresh_images_btn();
    void refresh_cart();
    void trigger_sync();

    // ---- menu editing and the Admin tab (pos_back_office.cpp) ----
    void add_item();
    void edit_item(const std::string &item_id);
    void delete_menu_item(const std::string &item_id, const std::string &name);
    void import_menu_excel();
    void export_menu_excel();
    void _download_menu_template();
    void _on_pos_tab(int index);

    // ---- the Live sales tab ----
    // Binds the owner reports page to the current client, shop and store (unbinds it for
    // anyone but an owner); runs when the role is applied and after the recent-bills dialog.
    void bind_live_sales();
    // "Export…" of the Live sales and Admin pages: the period report dialog over this store.
    void export_sales();
    OwnerReportsPage *reports_page() const { return reports_page_; }

    LocalDB &db() const { return db_; }
    Session &session() { return session_; }
    // Backups run off the GUI thread; the program's start asks for the day's first one.
    BackupScheduler &backups() { return backups_; }
    const QString &receipts_dir() const { return receipts_dir_; }
    LoginPage *login_page() const { return login_page_; }
    QStackedWidget *stack() const { return stack_; }
    QTabWidget *tabs() const { return tabs_; }
    const PosFrame &frame() const { return frame_; }
    PosBilling &billing() { return *billing_; }
    PosBackOffice &back_office() { return *back_office_; }

    Cart cart;
    QTimer sync_timer;
    QTimer pending_timer;

protected:
    // Favourite numbers and Enter on the Billing tab.
    void keyPressEvent(QKeyEvent *event) override;

private:
    LocalDB &db_;
    QString receipts_dir_;
    Session session_;
    BackupScheduler backups_;
    PosFrame frame_;
    LoginPage *login_page_ = nullptr;
    QWidget *billing_page_ = nullptr;
    OwnerReportsPage *reports_page_ = nullptr;
    QWidget *admin_page_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    std::unique_ptr<PosBilling> billing_;
    std::unique_ptr<PosBackOffice> back_office_;
};

} // namespace brewnest
