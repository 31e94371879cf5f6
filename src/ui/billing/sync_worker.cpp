#include "ui/billing/sync_worker.h"

#include "billing/cart.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/menu_refresh.h"
#include "services/sync.h"
#include "workflows/session.h"

#include <exception>
#include <utility>

namespace brewnest {

SyncWorker::SyncWorker(std::string db_path, std::shared_ptr<ApiClient> api, std::string shop_id,
    SyncTasks tasks, QObject *parent)
    : QThread(parent)
    , db_path_(std::move(db_path))
    , api_(std::move(api))
    , shop_id_(std::move(shop_id))
    , tasks_(std::move(tasks))
{
}

void SyncWorker::run()
{
    // Errors never cross the thread edge: they become the `failed` signal.
    try {
        if (!api_)
            throw std::runtime_error("no cloud client");
        LocalDB store(db_path_); // this thread's own connection, closed at the end of the run
        if (tasks_.flush) {
            const FlushResult result = flush_sync_queue(store, *api_, shop_id_);
            emit finished_ok(result.succeeded, result.failed,
                result.last_error ? QString::fromStdString(*result.last_error) : QString());
        }
        if (tasks_.applied_menu_version) {
            const MenuCheck check = check_menu(*api_, store, shop_id_, *tasks_.applied_menu_version);
            emit menu_checked(static_cast<int>(check.outcome),
                check.outcome == MenuCheck::Outcome::changed ? QByteArray::fromStdString(check.menu.dump())
                                                             : QByteArray(),
                QString::fromStdString(check.error));
        }
    } catch (const std::exception &error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}

BackgroundSync::BackgroundSync(LocalDB &db, Session &session, const Cart &order, QObject *parent)
    : QObject(parent)
    , db_(db)
    , session_(session)
    , order_(order)
{
}

BackgroundSync::~BackgroundSync()
{
    if (worker_)
        worker_->wait();
}

void BackgroundSync::trigger_sync()
{
    if (!session_.is_logged_in()) {
        const int pending = session_.pending_bill_count();
        emit pending_changed();
        if (pending != 0)
            emit status_changed(QString::fromStdString(sync_login_required_text(pending)));
        return;
    }
    const int pending = session_.pending_bill_count();
    emit pending_changed();
    _apply_waiting_menu();
    // A menu is asked for only while no order is open, and none is asked for while one waits.
    const bool ask_menu = order_.lines.empty() && !waiting_menu_ && session_.menu_check_due();
    if (pending == 0 && !ask_menu)
        return;
    // One run at a time; the request is not remembered, the next tick tries again.
    if (running())
        return;
    SyncTasks tasks;
    tasks.flush = pending != 0;
    if (ask_menu)
        tasks.applied_menu_version = db_.get_setting(SETTING_MENU_VERSION, "");
    // Offline, the status line goes on saying so until the service answers.
    if (tasks.flush && !session_.offline())
        emit status_changed(QStringLiteral("Syncing %1 bill(s)...").arg(pending));
    worker_ = std::make_unique<SyncWorker>(db_.path(), session_.api(), session_.shop_id(), std::move(tasks));
    connect(worker_.get(), &SyncWorker::finished_ok, this, &BackgroundSync::_on_sync_finished);
    connect(worker_.get(), &SyncWorker::failed, this, &BackgroundSync::_on_sync_failed);
    connect(worker_.get(), &SyncWorker::menu_checked, this,
        [this, asked_by = session_.api()](int outcome, const QByteArray &menu, const QString &error) {
            _on_menu_checked(asked_by, outcome, menu, error);
        });
    // Queued after the run's other signals, so it comes once they are all handled.
    connect(worker_.get(), &QThread::finished, this, &BackgroundSync::run_reported);
    worker_->start();
}

void BackgroundSync::_on_sync_finished(int done, int failed, const QString &last_error)
{
    const int left = session_.pending_bill_count();
    emit pending_changed();
    if (session_.offline() && done == 0) {
        emit status_changed(QStringLiteral("%1 (%2 pending)")
                                .arg(QString::fromStdString(offline_status_text()), QString::number(left)));
        return;
    }
    session_.service_answered();
    FlushResult result;
    result.succeeded = done;
    result.failed = failed;
    if (!last_error.isEmpty())
        result.last_error = last_error.toStdString();
    emit status_changed(QString::fromStdString(flush_status_text(result, left)));
}

void BackgroundSync::_on_sync_failed(const QString &error)
{
    emit pending_changed();
    emit status_changed(QStringLiteral("Sync error: %1. %2 pending")
                            .arg(error, QString::number(session_.pending_bill_count())));
}

void BackgroundSync::_on_menu_checked(
    const std::shared_ptr<ApiClient> &asked_by, int outcome, const QByteArray &menu, const QString &error)
{
    // An answer to a session that has ended since says nothing about the current one.
    if (asked_by != session_.api())
        return;
    switch (static_cast<MenuCheck::Outcome>(outcome)) {
    case MenuCheck::Outcome::unreachable:
        break;
    case MenuCheck::Outcome::refused:
        emit session_refused(error);
        break;
    case MenuCheck::Outcome::unchanged:
        session_.menu_checked();
        if (session_.offline()) {
            session_.service_answered();
            emit status_changed(QStringLiteral("Online"));
        }
        break;
    case MenuCheck::Outcome::changed:
        session_.menu_checked();
        session_.service_answered();
        waiting_menu_ = WaitingMenu { asked_by, session_.shop_id(), menu };
        _apply_waiting_menu();
        break;
    }
}

void BackgroundSync::_apply_waiting_menu()
{
    if (!waiting_menu_)
        return;
    // A menu asked for before the last sign-in or sign-out is no longer wanted.
    if (!session_.is_logged_in() || waiting_menu_->asked_by != session_.api()
        || waiting_menu_->shop_id != session_.shop_id()) {
        waiting_menu_.reset();
        return;
    }
    // Prices change only between orders, never under one.
    if (!order_.lines.empty())
        return;
    const WaitingMenu waiting = std::move(*waiting_menu_);
    waiting_menu_.reset();
    try {
        apply_downloaded_menu(nullptr, db_, waiting.shop_id,
            nlohmann::ordered_json::parse(waiting.menu.toStdString()),
            db_.setting_or(SETTING_SHOP_NAME, FALLBACK_SHOP_NAME));
    } catch (const std::exception &error) {
        emit status_changed(QString::fromUtf8(error.what()));
        return;
    }
    emit menu_applied();
    emit status_changed(QStringLiteral("Menu updated"));
}

} // namespace brewnest
