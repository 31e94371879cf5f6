#include "ui/billing/sync_worker.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/sync.h"
#include "workflows/session.h"

#include <exception>
#include <utility>

namespace brewnest {

SyncWorker::SyncWorker(std::string db_path, std::shared_ptr<ApiClient> api, std::string shop_id, QObject *parent)
    : QThread(parent)
    , db_path_(std::move(db_path))
    , api_(std::move(api))
    , shop_id_(std::move(shop_id))
{
}

void SyncWorker::run()
{
    // Errors never cross the thread edge: they become the `failed` signal.
    try {
        if (!api_)
            throw std::runtime_error("no cloud client");
        FlushResult result;
        {
            LocalDB store(db_path_); // this thread's own connection, closed at the end of the run
            result = flush_sync_queue(store, *api_, shop_id_);
        }
        emit finished_ok(result.succeeded, result.failed,
            result.last_error ? QString::fromStdString(*result.last_error) : QString());
    } catch (const std::exception &error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}

BackgroundSync::BackgroundSync(LocalDB &db, const Session &session, QObject *parent)
    : QObject(parent)
    , db_(db)
    , session_(session)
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
    if (pending == 0)
        return;
    // One run at a time; the request is not remembered, the next tick tries again.
    if (running())
        return;
    emit status_changed(QStringLiteral("Syncing %1 bill(s)...").arg(pending));
    worker_ = std::make_unique<SyncWorker>(db_.path(), session_.api(), session_.shop_id());
    connect(worker_.get(), &SyncWorker::finished_ok, this, &BackgroundSync::_on_sync_finished);
    connect(worker_.get(), &SyncWorker::failed, this, &BackgroundSync::_on_sync_failed);
    worker_->start();
}

void BackgroundSync::_on_sync_finished(int done, int failed, const QString &last_error)
{
    const int left = session_.pending_bill_count();
    emit pending_changed();
    FlushResult result;
    result.succeeded = done;
    result.failed = failed;
    if (!last_error.isEmpty())
        result.last_error = last_error.toStdString();
    emit status_changed(QString::fromStdString(flush_status_text(result, left)));
    emit run_reported();
}

void BackgroundSync::_on_sync_failed(const QString &error)
{
    emit pending_changed();
    emit status_changed(QStringLiteral("Sync error: %1. %2 pending")
                            .arg(error, QString::number(session_.pending_bill_count())));
    emit run_reported();
}

} // namespace brewnest
