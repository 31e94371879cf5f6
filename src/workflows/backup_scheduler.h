#pragma once
// Runs the counter's backups off the GUI thread, one at a time: at start-up when the business
// date has none yet, and after every counter close. Results come back to the GUI thread, are
// recorded in the settings and reported as one status line; a failure never opens a box.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace brewnest {

class LocalDB;

class BackupScheduler : public QObject {
    Q_OBJECT
public:
    explicit BackupScheduler(LocalDB &db, QObject *parent = nullptr);
    // Stops a copy under way (its partial file is removed) and waits for the thread.
    ~BackupScheduler() override;

    // Skipped when today's business date already has a backup beside the database.
    void back_up_at_start_up();
    // After a counter close, or when asked for; a request while a copy runs makes one more run.
    void back_up_now();
    bool running() const;

signals:
    void status(const QString &line);
    // A run ended (taken, skipped or failed) and its status is recorded.
    void finished();

private:
    void _start(bool only_when_due);
    void _on_done(const QString &line);

    LocalDB &db_;
    std::unique_ptr<QThread> worker_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    bool run_again_ = false;
};

} // namespace brewnest
