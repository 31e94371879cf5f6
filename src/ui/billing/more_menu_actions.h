#pragma once
// What the ☰ popover's recent-bills and close-counter rows do around their dialogs: the
// session check, the user the dialog works for, posting an accepted counter close to the
// service, and the sync that uploads corrected bills.

#include "db/day_records.h"

#include <optional>
#include <string>

class QWidget;

namespace brewnest {

class BillingHost;
class LocalDB;

// True when the dialog saved a close on this PC.
bool open_counter_close(BillingHost &host, LocalDB &db);
void open_void_bills(BillingHost &host, LocalDB &db, bool is_owner, const std::string &receipts_dir);

// Posts a close saved on this PC to the current shop. The body waits in the store's close queue
// until the service takes it, so a failed post is sent again by the next background sync.
void post_counter_close(BillingHost &host, LocalDB &db, const CounterClose &close);
// The setting `username`, or "owner" / "cashier" by role when it is empty.
std::string recent_bills_user(const LocalDB &db, bool is_owner);

// The dialogs themselves (counter close; recent bills and quantity correction). The counter
// close dialog saves the close locally before it is accepted and returns it; none when cancelled.
std::optional<CounterClose> run_counter_close_dialog(LocalDB &db, const std::string &cashier, QWidget *parent);
void run_void_bills_dialog(
    LocalDB &db, bool is_owner, const std::string &username, const std::string &receipts_dir, QWidget *parent);

} // namespace brewnest
