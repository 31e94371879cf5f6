#include "ui/day/day_actions.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "ui/day/counter_close.h"
#include "ui/day/void_bills.h"
#include "workflows/session.h"

#include <QMessageBox>

#include <exception>
#include <utility>

namespace brewnest {

DayActions::DayActions(LocalDB &db, const Session &session, std::string receipts_dir, QWidget *window)
    : QObject(window)
    , db_(db)
    , session_(session)
    , receipts_dir_(std::move(receipts_dir))
    , window_(window)
{
}

void DayActions::open_counter_close()
{
    if (!session_.is_logged_in()) {
        emit login_required();
        return;
    }
    const auto close = run_counter_close_dialog(db_, session_.current_user(), window_);
    if (!close)
        return;
    post_counter_close(*close);
    emit close_saved();
}

void DayActions::open_void_bills()
{
    if (!session_.is_logged_in()) {
        emit login_required();
        return;
    }
    const bool is_owner = session_.is_owner();
    run_void_bills_dialog(db_, is_owner, recent_bills_user(db_, is_owner), receipts_dir_, window_);
    emit sync_requested();
}

void DayActions::post_counter_close(const CounterClose &close)
{
    const auto body = counter_close_body(close);
    // Queued before the post, so neither a refusal nor a crash during it loses the close.
    const std::string queued = db_.queue_counter_close(body);
    try {
        const auto api = session_.api();
        if (!api)
            throw std::runtime_error("Not signed in");
        api->sync_counter_close(session_.shop_id(), body);
        db_.mark_close_synced(queued);
        emit status_changed(QStringLiteral("Counter close saved and sent to owner"));
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        emit pending_changed();
        emit status_changed(QStringLiteral("Counter close saved locally — sync failed: ") + message);
        QMessageBox::warning(window_, QStringLiteral("Sync pending"),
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
