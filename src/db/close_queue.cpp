// Counter closes waiting for the service: a close whose post failed is sent by a later sync.

#include "db/local_db.h"

#include "core/clock.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/json_text.h"
#include "core/utf8_text.h"

#include <SQLiteCpp/Statement.h>

namespace brewnest {

// Holds counter closes until the service has taken them. Queueing deletes the rows of the same
// business date and trimmed cashier and stores the new body under a fresh id, in one transaction.
// That id comes back with the waiting rows and is what later removes a row, so marking an older
// close as sent leaves its replacement waiting.
std::string LocalDB::queue_counter_close(const nlohmann::ordered_json &body)
{
    const std::string biz_date = body.value("biz_date", std::string());
    const std::string cashier = trim(body.value("cashier", std::string()));
    const std::string id = new_uuid();
    auto tx = write_transaction();
    SQLite::Statement replace(*conn_, "DELETE FROM close_queue WHERE biz_date = ? AND cashier = ?");
    replace.bind(1, biz_date);
    replace.bind(2, cashier);
    replace.exec();
    SQLite::Statement insert(*conn_,
        "INSERT INTO close_queue (id, biz_date, cashier, payload, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, biz_date);
    insert.bind(3, cashier);
    insert.bind(4, to_json_text(body));
    insert.bind(5, iso_utc(clock_->now_utc()));
    insert.exec();
    tx.commit();
    return id;
}

std::vector<QueuedClose> LocalDB::pending_closes() const
{
    // The rowid settles equal created_at values, so closes queued at the same instant keep the
    // order written.
    SQLite::Statement query(*conn_,
        "SELECT id, biz_date, cashier, payload, created_at FROM close_queue ORDER BY created_at, rowid");
    std::vector<QueuedClose> rows;
    while (query.executeStep()) {
        rows.push_back({ query.getColumn("id").getString(), query.getColumn("biz_date").getString(),
            query.getColumn("cashier").getString(), query.getColumn("payload").getString(),
            query.getColumn("created_at").getString() });
    }
    return rows;
}

void LocalDB::mark_close_synced(const std::string &queue_id)
{
    auto tx = write_transaction();
    _remove_queued_close(queue_id);
    tx.commit();
}

// Opens no transaction, as its callers already hold one. An id that was replaced meanwhile matches
// no row.
void LocalDB::_remove_queued_close(const std::string &queue_id)
{
    SQLite::Statement remove(*conn_, "DELETE FROM close_queue WHERE id = ?");
    remove.bind(1, queue_id);
    remove.exec();
}

} // namespace brewnest
