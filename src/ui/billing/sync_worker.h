#pragma once
// Background upload of the bill, void and counter-close queues. One `SyncWorker` thread per run, on
// its own connection to the database file; `BackgroundSync` decides when a run starts (at most one at a
// time) and turns its results, delivered by queued signals, into status lines.

#include <QString>
#include <QThread>

#include <memory>
#include <string>

namespace brewnest {

class ApiClient;
class LocalDB;
class Session;

class SyncWorker : public QThread {
    Q_OBJECT
public:
    // Keeps the client and shop of the moment, whatever the window does while it runs.
    SyncWorker(std::string db_path, std::shared_ptr<ApiClient> api, std::string shop_id, QObject *parent = nullptr);

signals:
    void finished_ok(int done, int failed, const QString &last_error);
    void failed(const QString &error);

protected:
    void run() override;

private:
    std::string db_path_;
    std::shared_ptr<ApiClient> api_;
    std::string shop_id_;
};

class BackgroundSync : public QObject {
    Q_OBJECT
public:
    // Runs upload with the client and shop of the signed-in `session` at their start.
    BackgroundSync(LocalDB &db, const Session &session, QObject *parent = nullptr);
    // Waits for a run still under way (bounded by the client's time-outs).
    ~BackgroundSync() override;

    void trigger_sync();

    // The most recently started worker; none before the first run.
    const SyncWorker *worker() const { return worker_.get(); }
    bool running() const { return worker_ && worker_->isRunning(); }

signals:
    void status_changed(const QString &text);
    // The count of waiting uploads was read afresh: the ☰ badge must show it.
    void pending_changed();
    // A run's result reached the GUI thread (after its status line was shown).
    void run_reported();

private:
    void _on_sync_finished(int done, int failed, const QString &last_error);
    void _on_sync_failed(const QString &error);

    LocalDB &db_;
    const Session &session_;
    std::unique_ptr<SyncWorker> worker_;
};

} // namespace brewnest
