// Corrections of saved bills: quantity changes that re-queue the whole bill, and voids.

#include "db/local_db.h"

#include "billing/bill_payload.h"
#include "core/amount_rule.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/json_text.h"
#include "core/utf8_text.h"
#include "db/bill_dates.h"
#include "db/sql_columns.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace brewnest {

// Changes a saved bill in one write transaction: the row is loaded by local id, the caller's right
// to change it is checked, the ledger rows are rewritten and the payload is queued, and only then
// comes the commit. Quantity changes and voids share the permission check and the queueing step
// but wait in separate queue tables. A refusal is thrown as UserError before the commit is
// reached.
void LocalDB::_check_bill_change(
    const BillRow &bill, bool is_owner, const char *other_day_refusal, const char *closed_refusal) const
{
    // Comes before the owner exemption, so an owner cannot edit or void a voided bill either.
    if (_is_voided(bill)) {
        throw UserError("This bill is already voided.");
    }
    if (is_owner) {
        return;
    }
    // Empty when created_at is not an instant. Empty never equals today's key, so such a bill is
    // refused here and bill_day holds a value when it is dereferenced below.
    const auto bill_day = biz_date_of(bill.created_at);
    if (bill_day != biz_date_key()) {
        throw UserError(other_day_refusal);
    }
    // A bill without a known cashier passes an empty name, which get_counter_close takes as any
    // cashier: one close that day is enough to refuse it.
    if (get_counter_close(*bill_day, _bill_cashier(bill))) {
        throw UserError(closed_refusal);
    }
}

// Keeps one waiting row per bill: the first change inserts it, a later one overwrites its payload.
// The table name becomes part of the SQL because it cannot be bound, so it must be a fixed queue
// name. Callers hold the transaction, which ties the queued payload to the ledger change.
void LocalDB::_queue_upload(
    const char *queue_table, const std::string &local_id, const std::string &payload_text)
{
    std::string queued_at = iso_utc(clock_->now_utc());
    SQLite::Statement waiting(
        *conn_, std::string("SELECT created_at FROM ") + queue_table + " WHERE bill_local_id = ?");
    waiting.bind(1, local_id);
    if (!waiting.executeStep()) {
        SQLite::Statement insert(*conn_,
            std::string("INSERT INTO ") + queue_table
                + " (id, bill_local_id, payload, created_at, attempts) VALUES (?, ?, ?, ?, 0)");
        insert.bind(1, new_uuid());
        insert.bind(2, local_id);
        insert.bind(3, payload_text);
        insert.bind(4, queued_at);
        insert.exec();
        return;
    }
    // The sync worker deletes a row it sent only while created_at is unchanged; two payloads
    // queued within one millisecond (or under a stopped test clock) must still differ.
    if (const auto previous = parse_instant(waiting.getColumn(0).getString())) {
        // With a previous stamp ending in .500 and a clock at or behind .500, the new stamp ends
        // in .501; once the clock has reached .501 its own time is used.
        const QDateTime next = previous->addMSecs(1);
        if (clock_->now_utc() < next) {
            queued_at = iso_utc(next);
        }
    }
    // Ends the read of the queue row before the same row is updated.
    waiting.reset();
    // The attempts counted so far belong to the replaced payload, so the count starts again at 0.
    SQLite::Statement replace(*conn_,
        std::string("UPDATE ") + queue_table
            + " SET payload = ?, created_at = ?, attempts = 0 WHERE bill_local_id = ?");
    replace.bind(1, payload_text);
    replace.bind(2, queued_at);
    replace.bind(3, local_id);
    replace.exec();
}

// The map is keyed by bill line id. A line not in it keeps its quantity, 0 deletes the line, and
// an id that matches no line of this bill has no effect.
BillCorrection LocalDB::update_bill_quantities(const std::string &local_id,
    const std::map<std::string, long long> &line_qtys, bool is_owner, const std::optional<Decimal> &tax)
{
    auto tx = write_transaction();
    const auto bill = _bill_by_local_id(local_id);
    if (!bill) {
        throw UserError("Bill not found.");
    }
    _check_bill_change(*bill, is_owner,
        "Cashiers can only edit today's bills. Ask the owner for older bills.",
        "Counter is closed. Ask the owner to edit this bill.");
    const auto lines = get_bill_lines(bill->id);
    if (lines.empty()) {
        throw UserError("This bill has no items.");
    }

    BillCorrection result;
    BillPayload corrected;
    Decimal list_total;
    SQLite::Statement remove(*conn_, "DELETE FROM bill_items WHERE id = ?");
    SQLite::Statement update(*conn_, "UPDATE bill_items SET qty = ?, subtotal = ? WHERE id = ?");
    for (const BillLine &line : lines) {
        const auto given = line_qtys.find(line.id);
        const long long qty = given == line_qtys.end() ? line.qty : given->second;
        if (qty < 0) {
            throw UserError("Quantity cannot be negative.");
        }
        // Only quantities given by the caller meet the upper limit, so a line already stored above
        // it does not block a change to another line.
        if (given != line_qtys.end() && !is_line_qty(qty, true)) {
            throw UserError("Quantity cannot be more than " + std::to_string(MAX_LINE_QTY) + ".");
        }
        if (qty == 0) {
            remove.bind(1, line.id);
            remove.exec();
            remove.reset();
            continue;
        }
        const Decimal unit_price = Decimal::parse(line.unit_price);
        // Rounded per line before it is added, so the list total equals the sum of the stored
        // subtotals: 3 at 12.50 stores 37.50 and adds 37.50.
        const Decimal subtotal = (unit_price * Decimal(qty)).quantize(2);
        update.bind(1, static_cast<std::int64_t>(qty));
        update.bind(2, subtotal.to_string());
        update.bind(3, line.id);
        update.exec();
        update.reset();
        list_total += subtotal;
        result.lines.push_back(
            CartLine(line.item_id, line.item_name, unit_price, qty, item_gst_rate(line.item_id)));
        corrected.add_item(
            line.item_id.value_or(""), line.item_name, qty, unit_price.to_string(), subtotal.to_string());
    }
    // By now the loop has deleted the lines set to 0; throwing here leaves those deletes
    // uncommitted.
    if (result.lines.empty()) {
        throw UserError("Keep at least one item with quantity 1 or more.");
    }

    // Local id, number and created_at are carried over unchanged, so the payload still names the
    // same sale and its business date does not move.
    corrected.local_id = bill->local_id;
    corrected.bill_number = bill->bill_number;
    corrected.payment_mode = to_lower_ascii(bill->payment_mode.value_or("cash"));
    corrected.created_at = bill->created_at;
    corrected.created_by = _bill_cashier(*bill);
    corrected.counter_code = bill->counter_code.value_or("");
    const bool complimentary = corrected.payment_mode == "complimentary";
    list_total = list_total.quantize(2);
    // The discount may not exceed what is left: with 100.00 off and a list total reduced to 80.00,
    // it becomes 80.00 and the total 0.00. A complimentary bill keeps its stored discount, as its
    // total is 0 regardless.
    Decimal discount = Decimal::parse(bill->discount).quantize(2);
    if (!complimentary) {
        discount = std::min(discount, list_total);
    }
    corrected.list_total = list_total.to_string();
    corrected.discount = discount.to_string();
    corrected.total = complimentary ? std::string("0") : (list_total - discount).quantize(2).to_string();
    // A missing or zero tax argument means the stored tax is kept.
    const Decimal kept_tax = tax && !tax->is_zero() ? *tax : Decimal::parse(bill->tax);
    // Nothing charged, no tax: a fully discounted bill owes none, as at checkout.
    const bool charged = !complimentary && list_total > discount;
    corrected.tax = (charged ? kept_tax : Decimal(0)).quantize(2).to_string();
    {
        // Clearing synced marks the bill as waiting again; mark_uploads_synced sets it once it has
        // removed the queue row with the matching created_at.
        SQLite::Statement bill_update(*conn_,
            "UPDATE bills SET total = ?, discount = ?, tax = ?, synced = 0, corrected_at = ? WHERE id = ?");
        bill_update.bind(1, corrected.total);
        bill_update.bind(2, corrected.discount);
        bill_update.bind(3, corrected.tax);
        bill_update.bind(4, iso_utc(clock_->now_utc()));
        bill_update.bind(5, bill->id);
        bill_update.exec();
    }

    result.payload = corrected.to_json();
    _queue_upload("sync_queue", bill->local_id, corrected.to_json_text());
    tx.commit();
    result.created_at = bill->created_at;
    return result;
}

// The bill and its lines stay in the ledger with their amounts; only the status and the void
// columns change, and reports leave the bill out by status.
nlohmann::ordered_json LocalDB::void_bill(
    const std::string &local_id, const std::string &reason, const std::string &voided_by, bool is_owner)
{
    const std::string why = trim(reason);
    // Counted in code points after trimming, so padding does not help and a letter of several
    // bytes counts once.
    if (code_point_count(why) < 3) {
        throw UserError("Enter a void reason (at least 3 characters).");
    }
    auto tx = write_transaction();
    const auto bill = _bill_by_local_id(local_id);
    if (!bill) {
        throw UserError("Bill not found.");
    }
    _check_bill_change(*bill, is_owner,
        "Cashiers can only void today's bills. Ask the owner for older bills.",
        "Counter is closed. Ask the owner to void this bill.");
    const std::string role = is_owner ? "owner" : "cashier";
    const std::string user = trim(voided_by).empty() ? role : trim(voided_by);
    const std::string voided_at = iso_utc(clock_->now_utc());
    {
        SQLite::Statement update(*conn_,
            "UPDATE bills SET status = 'voided', voided_at = ?, void_reason = ?, voided_by = ?, "
            "voided_by_role = ? WHERE id = ?");
        update.bind(1, voided_at);
        update.bind(2, why);
        update.bind(3, user);
        update.bind(4, role);
        update.bind(5, bill->id);
        update.exec();
    }
    // Carries only the void itself and names the bill by local id, so an upload of the bill still
    // waiting in sync_queue is left as it is.
    nlohmann::ordered_json payload;
    payload["local_id"] = bill->local_id;
    payload["reason"] = why;
    payload["voided_by"] = user;
    payload["voided_by_role"] = role;
    payload["voided_at"] = voided_at;
    _queue_upload("void_queue", bill->local_id, to_json_text(payload));
    tx.commit();

    nlohmann::ordered_json result;
    result["local_id"] = bill->local_id;
    result["bill_number"] = bill->bill_number;
    result["total"] = bill->total;
    result["payment_mode"] = bill->payment_mode.value_or("");
    // Adds the void's fields to the bill's own. local_id occurs in both with the same value and
    // keeps its first place in the ordered object.
    for (const auto &[name, value] : payload.items()) {
        result[name] = value;
    }
    return result;
}

std::vector<VoidRecord> LocalDB::day_voids(const std::string &biz_date) const
{
    const std::string day = _day_or_today(biz_date);
    // NOCASE matches the status the way _is_voided does. Ordering by rowid lists the bills in the
    // order they were saved, not the order they were voided.
    BillsOfRange bills(*conn_, { day, day },
        "b.bill_number, b.local_id, b.total, b.payment_mode, b.void_reason, b.voided_at, b.voided_by, "
        "b.voided_by_role",
        "", "b.status = 'voided' COLLATE NOCASE", "b.rowid");
    std::vector<VoidRecord> voids;
    while (bills.next()) {
        const SQLite::Statement &row = bills.row();
        voids.push_back({ row.getColumn(0).getString(), row.getColumn(1).getString(),
            row.getColumn(2).getString(), text_or_empty(row.getColumn(3)), text_or_empty(row.getColumn(4)),
            text_or_empty(row.getColumn(5)), text_or_empty(row.getColumn(6)),
            text_or_empty(row.getColumn(7)) });
    }
    return voids;
}

} // namespace brewnest
