// Bill ledger: bill numbers, saving a sale with its queued upload, recent bills, the queues.

#include "db/local_db.h"

#include "billing/bill_payload.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/utf8_text.h"
#include "db/sql_columns.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace brewnest {

namespace {

BillRow read_bill(const SQLite::Statement &stmt)
{
    BillRow row;
    row.id = stmt.getColumn("id").getString();
    row.local_id = stmt.getColumn("local_id").getString();
    row.bill_number = stmt.getColumn("bill_number").getString();
    row.total = stmt.getColumn("total").getString();
    row.discount = stmt.getColumn("discount").getString();
    row.tax = stmt.getColumn("tax").getString();
    row.payment_mode = optional_text(stmt.getColumn("payment_mode"));
    row.created_at = stmt.getColumn("created_at").getString();
    row.synced = stmt.getColumn("synced").getInt64();
    row.status = optional_text(stmt.getColumn("status"));
    row.voided_at = optional_text(stmt.getColumn("voided_at"));
    row.void_reason = optional_text(stmt.getColumn("void_reason"));
    row.voided_by = optional_text(stmt.getColumn("voided_by"));
    row.voided_by_role = optional_text(stmt.getColumn("voided_by_role"));
    row.created_by = optional_text(stmt.getColumn("created_by"));
    row.counter_code = optional_text(stmt.getColumn("counter_code"));
    return row;
}

// A mark lost to a power cut only sends its rows again, which the service takes again by local
// id; so in WAL, where the file stays whole either way, a mark does not wait for the disk. The
// next durable commit (the next sale) takes it to the disk with it.
class MarksWithoutDiskWait {
public:
    explicit MarksWithoutDiskWait(SQLite::Database &conn)
        : conn_(conn)
        , level_(conn.execAndGet("PRAGMA synchronous").getInt())
        , relaxed_(conn.execAndGet("PRAGMA journal_mode").getString() == "wal")
    {
        if (relaxed_)
            conn_.exec("PRAGMA synchronous = NORMAL");
    }
    ~MarksWithoutDiskWait()
    {
        if (relaxed_)
            conn_.exec("PRAGMA synchronous = " + std::to_string(level_));
    }
    MarksWithoutDiskWait(const MarksWithoutDiskWait &) = delete;
    MarksWithoutDiskWait &operator=(const MarksWithoutDiskWait &) = delete;

private:
    SQLite::Database &conn_;
    int level_;
    bool relaxed_;
};

// `table` is one of the two queue tables; oldest `created_at` first, rows of the same instant in
// the order written. Sorted here rather than by SQLite, whose sorter would copy every payload
// twice more; the rows come nearly in order already.
std::vector<QueueRow> read_queue(SQLite::Database &conn, const char *table)
{
    SQLite::Statement stmt(conn,
        std::string("SELECT id, bill_local_id, payload, created_at, attempts FROM ") + table
            + " ORDER BY rowid");
    std::vector<QueueRow> rows;
    while (stmt.executeStep()) {
        rows.push_back({ stmt.getColumn(0).getString(), stmt.getColumn(1).getString(),
            stmt.getColumn(2).getString(), stmt.getColumn(3).getString(), stmt.getColumn(4).getInt64() });
    }
    std::stable_sort(rows.begin(), rows.end(),
        [](const QueueRow &a, const QueueRow &b) { return a.created_at < b.created_at; });
    return rows;
}

} // namespace

std::string LocalDB::biz_date_key() const
{
    return brewnest::biz_date_key(clock_->now_utc());
}

std::string LocalDB::_bill_cashier(const BillRow &bill)
{
    return bill.created_by ? trim(*bill.created_by) : std::string();
}

bool LocalDB::_is_voided(const BillRow &bill)
{
    return bill.status && to_lower_ascii(*bill.status) == "voided";
}

std::string LocalDB::_day_or_today(const std::string &biz_date) const
{
    return biz_date.empty() ? biz_date_key() : biz_date;
}

std::optional<BillRow> LocalDB::_bill_by_local_id(const std::string &local_id) const
{
    SQLite::Statement stmt(*conn_, "SELECT * FROM bills WHERE local_id = ?");
    stmt.bind(1, local_id);
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return read_bill(stmt);
}

std::string LocalDB::next_bill_number() const
{
    return _next_bill_number(counter_code(*this));
}

std::string LocalDB::_next_bill_number(const std::string &code) const
{
    // The count of bills: they are never deleted, so rowids run 1..N and the largest is the
    // count, read from the end of the table instead of counting every row.
    // The count runs on across counter codes, so a number never repeats in one database.
    auto largest = statements_.use(*conn_, "SELECT IFNULL(MAX(rowid), 0) FROM bills");
    largest->executeStep();
    const long long count = largest->getColumn(0).getInt64();
    std::string number = std::to_string(count + 1);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return (code.empty() ? std::string("T") : code) + '-' + number;
}

nlohmann::ordered_json LocalDB::save_bill(const Cart &cart, const std::string &payment_mode,
    const std::optional<QDateTime> &created_at, const std::optional<Decimal> &tax, const std::string &cashier)
{
    const QDateTime instant = created_at ? *created_at : clock_->now_utc();
    BillPayload bill;
    bill.created_at = iso_utc(instant);
    bill.local_id = new_uuid();
    const std::string bill_id = new_uuid();
    bill.payment_mode = to_lower_ascii(trim(payment_mode));
    const bool complimentary = bill.payment_mode == "complimentary";
    bill.list_total = cart.total().to_string();
    bill.total = complimentary ? std::string("0") : bill.list_total;
    bill.tax = (complimentary ? Decimal(0) : tax.value_or(Decimal(0))).quantize(2).to_string();
    bill.discount = cart.discount.to_string();
    bill.created_by = trim(cashier);
    // The business date of the instant itself, the same as that of its stored text.
    const std::string biz_date = brewnest::biz_date_key(instant);

    auto tx = write_transaction();
    // Read inside the write lock, so two connections never hand out the same number and the
    // bill carries the settings stored when it is written.
    const SaleSettings &settings = _sale_settings();
    bill.counter_code = settings.counter_code;
    bill.bill_number = _next_bill_number(bill.counter_code);
    // The GST terms of the sale stay with the bill (not in its upload), so a later period
    // report reads the rates this receipt was printed with.
    const std::string shop_rate = settings.gst_rate.to_string();
    // Bound without a copy: every text lives until its statement has run.
    {
        auto insert = statements_.use(*conn_,
            "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, "
            "created_at, synced, created_by, biz_date, counter_code, receipt_template) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)");
        insert->bindNoCopy(1, bill_id);
        insert->bindNoCopy(2, bill.local_id);
        insert->bindNoCopy(3, bill.bill_number);
        insert->bindNoCopy(4, bill.total);
        insert->bindNoCopy(5, bill.discount);
        insert->bindNoCopy(6, bill.tax);
        insert->bindNoCopy(7, bill.payment_mode);
        insert->bindNoCopy(8, bill.created_at);
        insert->bindNoCopy(9, bill.created_by);
        insert->bindNoCopy(10, biz_date);
        if (bill.counter_code.empty())
            insert->bind(11);
        else
            insert->bindNoCopy(11, bill.counter_code);
        insert->bindNoCopy(12, settings.receipt_template);
        insert->exec();
    }
    bill.items.reserve(cart.lines.size());
    {
        auto insert = statements_.use(*conn_,
            "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal, gst_rate) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const CartLine &line : cart.lines) {
            const std::string line_id = new_uuid();
            const std::string rate = line.gst_rate ? line.gst_rate->to_string() : shop_rate;
            bill.add_item(line.item_id, line.item_name, line.qty, line.unit_price.to_string(),
                line.subtotal().to_string());
            const BillPayloadItem &item = bill.items.back();
            insert->bindNoCopy(1, line_id);
            insert->bindNoCopy(2, bill_id);
            if (item.item_id)
                insert->bindNoCopy(3, *item.item_id);
            else
                insert->bind(3);
            insert->bindNoCopy(4, item.item_name);
            insert->bind(5, line.qty);
            insert->bindNoCopy(6, item.unit_price);
            insert->bindNoCopy(7, item.subtotal);
            insert->bindNoCopy(8, rate);
            insert->exec();
            insert->reset();
        }
    }
    const std::string payload_text = bill.to_json_text();
    {
        const std::string queue_id = new_uuid();
        auto insert = statements_.use(*conn_,
            "INSERT INTO sync_queue (id, bill_local_id, payload, created_at, attempts) "
            "VALUES (?, ?, ?, ?, 0)");
        insert->bindNoCopy(1, queue_id);
        insert->bindNoCopy(2, bill.local_id);
        insert->bindNoCopy(3, payload_text);
        insert->bindNoCopy(4, bill.created_at);
        insert->exec();
    }
    _keep_sale_settings_past_own_rows();
    tx.commit();
    return bill.to_json();
}

std::vector<RecentBill> LocalDB::list_recent_bills(
    int limit, const std::string &biz_date, const std::string &cashier) const
{
    const std::string wanted_cashier = trim(cashier);
    SQLite::Statement stmt(*conn_, "SELECT * FROM bills ORDER BY created_at DESC LIMIT ?");
    stmt.bind(1, static_cast<std::int64_t>(std::max(3 * static_cast<long long>(limit), 80LL)));
    std::vector<RecentBill> bills;
    while (static_cast<long long>(bills.size()) < limit && stmt.executeStep()) {
        const BillRow bill = read_bill(stmt);
        const auto day = biz_date_of(bill.created_at);
        if (!biz_date.empty() && day != biz_date) {
            continue;
        }
        const std::string bill_cashier = _bill_cashier(bill);
        if (!wanted_cashier.empty() && bill_cashier != wanted_cashier) {
            continue;
        }
        bills.push_back({ bill.id, bill.local_id, bill.bill_number, bill.total,
            bill.payment_mode.value_or(""), bill.created_at, day, bill.status.value_or("active"),
            bill.void_reason, bill.voided_by, bill_cashier });
    }
    return bills;
}

std::vector<BillLine> LocalDB::get_bill_lines(const std::string &bill_id) const
{
    SQLite::Statement stmt(*conn_, "SELECT * FROM bill_items WHERE bill_id = ? ORDER BY rowid");
    stmt.bind(1, bill_id);
    std::vector<BillLine> lines;
    while (stmt.executeStep()) {
        const auto qty = stmt.getColumn("qty");
        lines.push_back({ stmt.getColumn("id").getString(), optional_text(stmt.getColumn("item_id")),
            stmt.getColumn("item_name").getString(), qty.isNull() ? 0 : qty.getInt64(),
            stmt.getColumn("unit_price").getString(), stmt.getColumn("subtotal").getString() });
    }
    return lines;
}

std::optional<BillRow> LocalDB::bill_by_number(const std::string &bill_number) const
{
    SQLite::Statement stmt(*conn_, "SELECT * FROM bills WHERE bill_number = ? ORDER BY rowid DESC LIMIT 1");
    stmt.bind(1, bill_number);
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return read_bill(stmt);
}

std::vector<CartLine> LocalDB::bill_cart_lines(const std::string &bill_id) const
{
    std::vector<CartLine> lines;
    for (const BillLine &line : get_bill_lines(bill_id)) {
        lines.emplace_back(line.item_id, line.item_name, Decimal::parse(line.unit_price), line.qty,
            item_gst_rate(line.item_id));
    }
    return lines;
}

std::vector<QueueRow> LocalDB::pending_sync() const
{
    return read_queue(*conn_, "sync_queue");
}

std::vector<QueueRow> LocalDB::pending_voids() const
{
    return read_queue(*conn_, "void_queue");
}

int LocalDB::pending_upload_count() const
{
    auto count = statements_.use(*conn_,
        "SELECT (SELECT COUNT(*) FROM sync_queue) + (SELECT COUNT(*) FROM void_queue) + "
        "(SELECT COUNT(*) FROM close_queue) + (SELECT COUNT(*) FROM receipt_settings_queue)");
    count->executeStep();
    return count->getColumn(0).getInt();
}

void LocalDB::mark_uploads_synced(const SentUploads &sent)
{
    const MarksWithoutDiskWait relaxed(*conn_);
    auto tx = write_transaction();
    SQLite::Statement remove_bill(
        *conn_, "DELETE FROM sync_queue WHERE bill_local_id = ? AND created_at = ?");
    SQLite::Statement flag_bill(*conn_, "UPDATE bills SET synced = 1 WHERE local_id = ?");
    for (const SentBill &bill : sent.bills) {
        remove_bill.bind(1, bill.local_id);
        remove_bill.bind(2, bill.queued_at);
        if (remove_bill.exec() > 0) {
            flag_bill.bind(1, bill.local_id);
            flag_bill.exec();
            flag_bill.reset();
        }
        remove_bill.reset();
    }
    SQLite::Statement remove_void(*conn_, "DELETE FROM void_queue WHERE bill_local_id = ?");
    for (const std::string &local_id : sent.voids) {
        remove_void.bind(1, local_id);
        remove_void.exec();
        remove_void.reset();
    }
    for (const std::string &queue_id : sent.closes)
        _remove_queued_close(queue_id);
    tx.commit();
}

} // namespace brewnest
