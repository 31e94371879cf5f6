/*
 * Runs the counter close and the voiding of bills for a signed-in user, and emits login_required()
 * instead when nobody is signed in. A close is saved locally by its dialog, then queued, posted
 * straight away and marked as synced once the post succeeds; a failed post leaves it in the queue
 * for a later sync. Voided bills are not posted here: sync_requested() asks for their upload.
 */
#include "ui/day/day_actions.h"

#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "services/api_client.h"
#include "ui/day/counter_close.h"
#include "ui/day/void_bills.h"
#include "ui/message_boxes.h"
#include "ui/user_action.h"
#include "workflows/session.h"

#include <exception>
#include <optional>
#include <stdexcept>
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
    std::optional<CounterClose> close;
    const bool ran = run_user_action(window_, brewnest::tr("close.title"),
        [&] { close = run_counter_close_dialog(db_, session_.current_user(), window_); });
    // Nothing is sent when the action failed or the dialog was cancelled.
    if (!ran || !close)
        return;
    // Sending may fail, but close_saved() is still emitted, because the close is already in the
    // local database.
    post_counter_close(*close);
    emit close_saved();
}

void DayActions::open_void_bills()
{
    if (!session_.is_logged_in()) {
        emit login_required();
        return;
    }
    run_user_action(window_, brewnest::tr("void.title"), [this] {
        const bool is_owner = session_.is_owner();
        run_void_bills_dialog(db_, is_owner, recent_bills_user(db_, is_owner), receipts_dir_, window_);
    });
    // Corrections made before a failure wait for upload all the same.
    emit sync_requested();
}

void DayActions::post_counter_close(const CounterClose &close)
{
    nlohmann::ordered_json body;
    // A store that cannot be read here is told, never thrown into the event loop.
    if (!run_user_action(window_, brewnest::tr("close.title"), [&] {
            // The dialog's record carries no closing time, so it is read back from the saved row;
            // without a row an empty string is passed.
            const auto saved = db_.get_counter_close(close.biz_date, close.cashier);
            body = counter_close_body(close, saved ? saved->closed_at : std::string());
        }))
        return;
    std::optional<std::string> queued;
    QString queue_failure;
    try {
        // Queued before the post, so neither a refusal nor a crash during it loses the close.
        queued = db_.queue_counter_close(body);
    } catch (const std::exception &error) {
        queue_failure = user_message(error);
    }
    // The post is attempted even when queueing failed. That failure is shown only if the post
    // fails too, since then no copy is waiting to be sent and the user has to save again.
    try {
        const auto api = session_.api();
        // A missing client is thrown as an error so that it takes the same path as a failed post,
        // and a queued close remains waiting.
        if (!api)
            throw std::runtime_error("Not signed in");
        api->sync_counter_close(session_.shop_id(), body);
    } catch (const std::exception &error) {
        const QString message = user_message(error);
        emit status_changed(QStringLiteral("Counter close saved locally — sync failed: ") + message);
        if (queued) {
            emit pending_changed();
            show_box(window_, QMessageBox::Warning, QStringLiteral("Sync pending"),
                QStringLiteral("Saved on this PC. It will be sent to the owner automatically at the next "
                               "successful sync.\n\n")
                    + message);
        } else {
            show_box(window_, QMessageBox::Warning, QStringLiteral("Not sent"),
                QStringLiteral("Saved on this PC, but it could not be queued for sending: %1\nSave the "
                               "counter close again to send it.\n\n")
                        .arg(queue_failure)
                    + message);
        }
        return;
    }
    if (queued) {
        try {
            db_.mark_close_synced(*queued);
        } catch (const std::exception &) {
            // The close stays queued and goes out once more; the service keeps one per day and user.
        }
    }
    emit status_changed(QStringLiteral("Counter close saved and sent to owner"));
}

std::string recent_bills_user(const LocalDB &db, bool is_owner)
{
    const std::string user = db.get_setting(SETTING_USERNAME, std::string());
    if (!user.empty())
        return user;
    return is_owner ? "owner" : "cashier";
}

} // namespace brewnest
