#pragma once
// The main window: a stack of the login page and the workspace tabs (Billing, Live sales,
// Admin). It holds the store, the order and the session, builds the components of each tab
// (each owns its widgets) and wires their signals once; its own operations are the session's
// and the roles'.

#include "billing/cart.h"
#include "ui/billing/sync_worker.h"
#include "workflows/backup_scheduler.h"
#include "workflows/session.h"

#include <QMainWindow>
#include <QTimer>

class QStackedWidget;
class QTabWidget;

namespace brewnest {

class AdminPage;
class CartPanel;
class DayActions;
class FavouriteHotkeys;
class ItemGrid;
class LocalDB;
class LoginPage;
class MenuActions;
class MoreMenu;
class OwnerReportsPage;
class TabCorner;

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

    // Backups run off the GUI thread; the program's start asks for the day's first one.
    BackupScheduler &backups() { return backups_; }

    Cart cart;
    QTimer sync_timer;
    QTimer pending_timer;

protected:
    // Payment-mode keys, favourite numbers and Enter on the Billing tab.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_build_billing_page();
    void _wire_billing();
    void _wire_back_office();
    void _refresh_welcome_label();
    void _on_pos_tab(int index);
    // The service refused the session's token: sign-in is needed again; the order and the
    // queued uploads stay.
    void _on_session_refused(const QString &detail);
    // After a bill saved once the signed-in user's counter was closed today: says so, once per
    // close, since these bills need a new close.
    void _tell_if_counter_closed();
    // "Export…" of the Live sales and Admin pages: the period report dialog over this store.
    void export_sales();
    // Binds the owner reports page to the current client, shop and store (unbinds it for
    // anyone but an owner); runs when the role is applied and after the recent-bills dialog.
    void _bind_live_sales();

    LocalDB &db_;
    QString receipts_dir_;
    Session session_;
    BackupScheduler backups_;
    // Declared after the session it reads, so it is gone (its run waited for) before the session.
    BackgroundSync sync_;
    FavouriteHotkeys *hotkeys_ = nullptr;
    ItemGrid *grid_ = nullptr;
    MoreMenu *more_menu_ = nullptr;
    CartPanel *cart_panel_ = nullptr;
    DayActions *day_actions_ = nullptr;
    MenuActions *menu_actions_ = nullptr;
    QWidget *billing_page_ = nullptr;
    LoginPage *login_page_ = nullptr;
    OwnerReportsPage *reports_page_ = nullptr;
    AdminPage *admin_page_ = nullptr;
    TabCorner *corner_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    std::string closed_counter_told_; // the close already told of: date, cashier, time
};

} // namespace brewnest
