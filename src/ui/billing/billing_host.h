#pragma once
// What the billing components (item grid, cart panel and checkout, hotkeys, ☰ menu, background
// sync) need from the main window: the session, the status bar and the sync badge. The window
// implements it by handing over to its own operations; tests implement it with plain fields.

#include <QString>

#include <memory>
#include <string>

class QWidget;

namespace brewnest {

class ApiClient;

class BillingHost {
public:
    virtual ~BillingHost() = default;

    // True with a session; otherwise shows the login page (the caller stops).
    virtual bool require_login() = 0;
    virtual bool is_logged_in() const = 0;
    virtual bool can_admin() const = 0;
    // The trimmed `username` setting, stamped on bills.
    virtual std::string current_user() const = 0;
    // The window's cloud client and shop at this moment (a sync run keeps them).
    virtual std::shared_ptr<ApiClient> api() const = 0;
    virtual std::string shop_id() const = 0;

    virtual void set_status(const QString &text) = 0;
    // Queued bill uploads, voids and counter closes.
    virtual int pending_bill_count() const = 0;
    virtual void refresh_sync_badge() = 0;
    virtual void trigger_sync() = 0;

    // Parent of the message boxes and dialogs the components open.
    virtual QWidget *dialog_parent() = 0;
};

} // namespace brewnest
