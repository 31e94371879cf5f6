#pragma once
// Background work with the service, off the GUI thread: uploading the bill, void and
// counter-close queues, and asking for a changed menu. One `SyncWorker` thread per run, on its own
// connection to the database file; `BackgroundSync` decides when a run starts (at most one at a
// time), turns its results, delivered by queued signals, into status lines, and applies a changed
// menu on the GUI thread only while no order is open.

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>
#include <string>

namespace brewnest {

class ApiClient;
class LocalDB;
class Session;
class Cart;

// What one sync run does: upload the queues, and ask for the menu when `applied_menu_version` is
// given (the version this PC has applied).
struct SyncTasks {
    bool flush = true;
    std::optional<std::string> applied_menu_version;
};

class SyncWorker : public QThread {
    Q_OBJECT
public:
    // Keeps the client and shop of the moment, whatever the window does while it runs.
    SyncWorker(std::string db_path, std::shared_ptr<ApiClient> api, std::string shop_id, SyncTasks tasks = {},
        QObject *parent = nullptr);

signals:
    void finished_ok(int done, int failed, const QString &last_error);
    void failed(const QString &error);
    // `outcome` is a MenuCheck::Outcome; `menu` the changed menu's JSON text, else empty.
    void menu_checked(int outcome, const QByteArray &menu, const QString &error);

protected:
    void run() override;

private:
    std::string db_path_;
    std::shared_ptr<ApiClient> api_;
    std::string shop_id_;
    SyncTasks tasks_;
};

class BackgroundSync : public QObject {
    Q_OBJECT
public:
    // Runs with the client and shop of the signed-in `session` at their start; a changed menu
    // waits while `order` has lines.
    BackgroundSync(LocalDB &db, Session &session, const Cart &order, QObject *parent = nullptr);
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
    // A run ended and all its results reached the GUI thread (after their status lines).
    void run_reported();
    // The service's newer menu replaced the local one: the grid and the shop name are redrawn.
    void menu_applied();
    // The service refused the session's token; `detail` is its message.
    void session_refused(const QString &detail);

private:
    void _on_sync_finished(int done, int failed, const QString &last_error);
    void _on_sync_failed(const QString &error);
    // `asked_by` is the client the run was started with.
    void _on_menu_checked(const std::shared_ptr<ApiClient> &asked_by, int outcome, const QByteArray &menu,
        const QString &error);
    // Applies a fetched menu that waits, when its shop is still the session's and no order is open.
    void _apply_waiting_menu();

    // A fetched menu belongs to the sign-in that asked for it: a later sign-in downloads its own.
    struct WaitingMenu {
        std::shared_ptr<ApiClient> asked_by;
        std::string shop_id;
        QByteArray menu;
    };

    LocalDB &db_;
    Session &session_;
    const Cart &order_;
    std::unique_ptr<SyncWorker> worker_;
    std::optional<WaitingMenu> waiting_menu_;
};

} // namespace brewnest
