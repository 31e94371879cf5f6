/*
 * Runs backups on a worker thread created for each run and brings the outcome back to the
 * scheduler's own thread. `_start` gathers the inputs and launches the copy; a queued call then
 * records the report and hands the status line to `_on_done`, which emits the signals and starts a
 * run requested meanwhile. The destructor raises the shared stop flag before it waits, so a copy
 * under way can end early.
 */
#include "workflows/backup_scheduler.h"

#include "core/clock.h"
#include "db/local_db.h"
#include "workflows/backups.h"

#include <QThread>

#include <exception>

namespace brewnest {

BackupScheduler::BackupScheduler(LocalDB &db, QObject *parent)
    : QObject(parent)
    , db_(db)
    , stopping_(std::make_shared<std::atomic<bool>>(false))
{
}

BackupScheduler::~BackupScheduler()
{
    *stopping_ = true;
    if (worker_)
        worker_->wait();
}

void BackupScheduler::back_up_at_start_up()
{
    _start(true);
}

void BackupScheduler::back_up_now()
{
    if (running()) {
        // A flag, not a counter: three requests during one copy still make one more run.
        run_again_ = true;
        return;
    }
    _start(false);
}

bool BackupScheduler::running() const
{
    return worker_ && worker_->isRunning();
}

void BackupScheduler::_start(bool only_when_due)
{
    if (running())
        return;
    // Read before the thread starts and captured by value, so the worker itself never touches
    // `db_`.
    const std::string db_path = db_.path();
    const BackupTargets targets = default_backup_targets(db_);
    const QDateTime now = db_.clock().now_utc();
    auto stopping = stopping_;
    worker_.reset(QThread::create([this, db_path, targets, now, only_when_due, stopping] {
        // Nothing thrown here may leave the thread: the outcome travels back as a queued call.
        std::optional<BackupReport> report;
        QString line;
        try {
            if (!only_when_due || backup_due(db_path, targets.folder, now)) {
                OnlineBackupOptions options;
                options.keep_going = [stopping] { return !*stopping; };
                report = run_backup(db_path, targets, now, options);
                line = QString::fromStdString(backup_status_line(*report));
            }
        } catch (const std::exception &error) {
            line = QStringLiteral("Backup failed: ") + QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, report, line] {
                QString shown = line;
                try {
                    if (report)
                        record_last_backup(db_, *report);
                } catch (const std::exception &error) {
                    shown
                        += QStringLiteral(" (status not recorded: %1)").arg(QString::fromUtf8(error.what()));
                }
                _on_done(shown);
            },
            Qt::QueuedConnection);
    }));
    worker_->start();
}

void BackupScheduler::_on_done(const QString &line)
{
    // The worker posts this call before it has ended. Without the wait, running() could still be
    // true and the repeat run below would return at once from `_start`.
    worker_->wait();
    // The line is empty when a start-up run found no backup due; finished() is emitted all the
    // same.
    if (!line.isEmpty())
        emit status(line);
    emit finished();
    if (run_again_) {
        run_again_ = false;
        _start(false);
    }
}

} // namespace brewnest
