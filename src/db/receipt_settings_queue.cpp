// The shop's receipt settings saved on this PC while the service could not take them: sent by a
// later sync, and until then kept over the copy a menu download brings.

#include "db/local_db.h"

#include "core/clock.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/json_text.h"

#include <SQLiteCpp/Statement.h>

namespace brewnest {

// Holds at most one unsent settings change per shop. Saving writes the values and the queue row in
// one transaction, and a second save for the same shop replaces the row under a new id. That id
// ties an upload to the change it sent: finishing or dropping with an older id removes nothing, so
// a change saved during the upload stays queued.
std::string LocalDB::save_receipt_settings_locally(
    const std::string &shop_id, const nlohmann::ordered_json &body, const SettingValues &values)
{
    const std::string id = new_uuid();
    auto tx = write_transaction();
    for (const auto &[key, value] : values)
        _write_setting(key, value);
    SQLite::Statement queue(*conn_,
        "INSERT INTO receipt_settings_queue (id, shop_id, payload, created_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(shop_id) DO UPDATE SET id = excluded.id, payload = excluded.payload, "
        "created_at = excluded.created_at");
    queue.bind(1, id);
    queue.bind(2, shop_id);
    queue.bind(3, to_json_text(body));
    queue.bind(4, iso_utc(clock_->now_utc()));
    queue.exec();
    tx.commit();
    return id;
}

// The conflict rule on shop_id allows one row per shop, so a single step is enough.
std::optional<QueuedReceiptSettings> LocalDB::queued_receipt_settings(const std::string &shop_id) const
{
    SQLite::Statement query(
        *conn_, "SELECT id, shop_id, payload, created_at FROM receipt_settings_queue WHERE shop_id = ?");
    query.bind(1, shop_id);
    if (!query.executeStep())
        return std::nullopt;
    return QueuedReceiptSettings { query.getColumn("id").getString(), query.getColumn("shop_id").getString(),
        query.getColumn("payload").getString(), query.getColumn("created_at").getString() };
}

int LocalDB::queued_receipt_settings_count() const
{
    SQLite::Statement query(*conn_, "SELECT COUNT(*) FROM receipt_settings_queue");
    // COUNT always yields one row, hence no test of the step.
    query.executeStep();
    return query.getColumn(0).getInt();
}

// Removal comes first because it decides the outcome: only if this very change was still queued
// may the given values overwrite the local settings.
bool LocalDB::finish_receipt_settings_upload(const std::string &queue_id, const SettingValues &values)
{
    auto tx = write_transaction();
    if (!_remove_queued_receipt_settings(queue_id))
        return false; // the newer change stands locally and goes out next
    for (const auto &[key, value] : values)
        _write_setting(key, value);
    tx.commit();
    return true;
}

void LocalDB::drop_queued_receipt_settings(const std::string &queue_id)
{
    auto tx = write_transaction();
    _remove_queued_receipt_settings(queue_id);
    tx.commit();
}

bool LocalDB::_remove_queued_receipt_settings(const std::string &queue_id)
{
    SQLite::Statement remove(*conn_, "DELETE FROM receipt_settings_queue WHERE id = ?");
    remove.bind(1, queue_id);
    // exec returns the number of deleted rows, so false means the id was replaced or already
    // removed.
    return remove.exec() > 0;
}

} // namespace brewnest
