/*
 * Wraps the two dialogs in a login check and carries their results onward. An accepted counter
 * close is queued in the local store, posted, and marked as synced once the service has taken it;
 * the bills dialog is followed by a sync request.
 */
#include "ui/billing/more_menu_actions.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "ui/billing/billing_host.h"

#include <QMessageBox>

#include <exception>

namespace brewnest {

bool open_counter_close(BillingHost &host, LocalDB &db)
{
    if (!host.require_login())
        return false;
    const auto close = run_counter_close_dialog(db, host.current_user(), host.dialog_parent());
    if (!close)
        return false;
    // A failed post is reported inside this call and not passed on, so the function still returns
    // true for a close that is so far only local.
    post_counter_close(host, db, *close);
    return true;
}

void open_void_bills(BillingHost &host, LocalDB &db, bool is_owner, const std::string &receipts_dir)
{
    if (!host.require_login())
        return;
    run_void_bills_dialog(db, is_owner, recent_bills_user(db, is_owner), receipts_dir, host.dialog_parent());
    // The dialog returns no result, so a sync is requested even when nothing was corrected.
    host.trigger_sync();
}

void post_counter_close(BillingHost &host, LocalDB &db, const CounterClose &close)
{
    const auto body = counter_close_body(close);
    // Queued before the post, so neither a refusal nor a crash during it loses the close.
    const std::string queued = db.queue_counter_close(body);
    try {
        const auto api = host.api();
        // A missing client is thrown so that it takes the same path as a failed post: badge,
        // status line and warning.
        if (!api)
            throw std::runtime_error("Not signed in");
        api->sync_counter_close(host.shop_id(), body);
        // Reached only when the post did not throw; otherwise the entry stays queued.
        db.mark_close_synced(queued);
        host.set_status(QStringLiteral("Counter close saved and sent to owner"));
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        host.refresh_sync_badge();
        host.set_status(QStringLiteral("Counter close saved locally — sync failed: ") + message);
        QMessageBox::warning(host.dialog_parent(), QStringLiteral("Sync pending"),
            QStringLiteral("Saved on this PC. It will be sent to the owner automatically at the next "
                           "successful sync.\n\n")
                + message);
    }
}

std::string recent_bills_user(const LocalDB &db, bool is_owner)
{
    const std::string user = db.get_setting(SETTING_USERNAME, std::string());
    if (!user.empty())
        return user;
    return is_owner ? "owner" : "cashier";
}

} // namespace brewnest
