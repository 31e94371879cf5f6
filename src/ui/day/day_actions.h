#pragma once
// What the ☰ popover's recent-bills and close-counter rows do around their dialogs: the
// session check, the user the dialog works for, posting an accepted counter close to the
// service, and the sync that uploads corrected bills.

#include "db/day_records.h"

#include <QObject>
#include <QString>

#include <string>

class QWidget;

namespace brewnest {

class LocalDB;
class Session;

class DayActions : public QObject {
    Q_OBJECT
public:
    // The dialogs open over `window`, the QObject parent. `receipts_dir` takes corrected receipts.
    DayActions(LocalDB &db, const Session &session, std::string receipts_dir, QWidget *window);

    void open_counter_close();
    void open_void_bills();
    // Posts a close saved on this PC to the current shop. The body waits in the store's close
    // queue until the service takes it, so a failed post is sent again by the next background sync.
    void post_counter_close(const CounterClose &close);

signals:
    // An action found no session; the window shows the login page.
    void login_required();
    void status_changed(const QString &text);
    // A close stayed queued: the ☰ badge must count it.
    void pending_changed();
    // Corrected bills wait for upload.
    void sync_requested();
    // The counter close dialog saved a close on this PC (and its post was tried).
    void close_saved();

private:
    LocalDB &db_;
    const Session &session_;
    std::string receipts_dir_;
    QWidget *window_;
};

// The setting `username`, or "owner" / "cashier" by role when it is empty.
std::string recent_bills_user(const LocalDB &db, bool is_owner);

} // namespace brewnest
