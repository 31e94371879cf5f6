// Day accounting: payment totals, item-wise sales, expenses and counter closes by business date.

#include "db/local_db.h"

#include "core/clock.h"
#include "core/ids.h"
#include "core/instant.h"
#include "core/json_text.h"
#include "core/utf8_text.h"
#include "db/bill_dates.h"
#include "db/sql_columns.h"

#include <SQLiteCpp/Statement.h>

#include <QString>

#include <algorithm>
#include <map>

namespace brewnest {

namespace {

// Adds up sales by business date from the stored bills, and keeps the expenses and counter closes
// entered for a day. The single-day reports resolve an empty date to today and pass it as both
// ends of a date range, so day and range figures come from the same code. In the reads that take a
// cashier, an empty name means no filter; the writes store the name trimmed, which lets those
// reads compare it by plain equality. The owner report gathers these parts for one day, while the
// JSON body of a close is built without the database.
ExpenseRow read_expense(const SQLite::Statement &stmt)
{
    return { stmt.getColumn("id").getString(), stmt.getColumn("biz_date").getString(),
        stmt.getColumn("particular").getString(), stmt.getColumn("amount").getString(),
        stmt.getColumn("created_at").getString(), stmt.getColumn("cashier").getString() };
}

// Columns are found by name, so their order in the table does not matter. Amounts stay the text
// that was stored, and only notes keeps NULL apart from empty text.
CounterCloseRow read_close(const SQLite::Statement &stmt)
{
    CounterCloseRow row;
    row.id = stmt.getColumn("id").getString();
    row.biz_date = stmt.getColumn("biz_date").getString();
    row.cashier = stmt.getColumn("cashier").getString();
    row.petty_cash = stmt.getColumn("petty_cash").getString();
    row.sales_cash = stmt.getColumn("sales_cash").getString();
    row.sales_upi = stmt.getColumn("sales_upi").getString();
    row.sales_total = stmt.getColumn("sales_total").getString();
    row.complimentary_value = stmt.getColumn("complimentary_value").getString();
    row.expenses_total = stmt.getColumn("expenses_total").getString();
    row.counted_cash = stmt.getColumn("counted_cash").getString();
    row.expected_cash = stmt.getColumn("expected_cash").getString();
    row.shortage = stmt.getColumn("shortage").getString();
    row.eod_petty_cash = stmt.getColumn("eod_petty_cash").getString();
    row.owner_amount = stmt.getColumn("owner_amount").getString();
    row.notes = optional_text(stmt.getColumn("notes"));
    row.cash_denoms = stmt.getColumn("cash_denoms").getString();
    row.closed_at = stmt.getColumn("closed_at").getString();
    return row;
}

std::string denominations_text(const nlohmann::ordered_json &denoms)
{
    // A JSON string is taken as text that is already serialized, since dumping it would wrap it in
    // quotes. It has to come first: empty() is false for a JSON string even when its text is
    // empty.
    if (denoms.is_string()) {
        const auto &text = denoms.get_ref<const std::string &>();
        return text.empty() ? "{}" : text;
    }
    if (denoms.is_null() || denoms.empty()) {
        return "{}";
    }
    return to_json_text(denoms);
}

// Voided bills count nowhere; a status of NULL is an active bill.
// NOCASE folds ASCII letters only, as the status and payment-mode checks of the ledger do.
const char *const NOT_VOIDED = "(b.status IS NULL OR b.status <> 'voided' COLLATE NOCASE)";

// Item report order: code as text (none counts as "999"), then the lower-cased name.
std::string name_key(const std::string &name)
{
    // QString lowers letters beyond ASCII too, which to_lower_ascii does not.
    return QString::fromStdString(name).toLower().toStdString();
}

} // namespace

DayTotals LocalDB::day_payment_totals(const std::string &biz_date, const std::string &cashier) const
{
    const std::string day = _day_or_today(biz_date);
    DayTotals totals = payment_totals_of_dates({ day, day }, cashier);
    // The range version leaves biz_date unset, so it is filled in here.
    totals.biz_date = day;
    return totals;
}

// Runs two passes: one row per bill for the count and the cash and UPI sums, then one row per line
// for complimentary value. A cash bill of 100, a UPI bill of 50 and a complimentary bill with
// lines of 30 and 20 give a count of 3, sales of 150 and a complimentary value of 50.
DayTotals LocalDB::payment_totals_of_dates(const BizDateRange &dates, const std::string &cashier) const
{
    DayTotals totals;
    const std::string wanted_cashier = trim(cashier);
    // Bills keep their creator as written, so the name is trimmed here before comparing, as
    // _bill_cashier does. A bill with no creator counts only when no cashier is asked for.
    const auto counts = [&wanted_cashier](const SQLite::Column &created_by) {
        return wanted_cashier.empty()
            || (!created_by.isNull() && trim(created_by.getString()) == wanted_cashier);
    };
    {
        BillsOfRange bills(*conn_, dates, "b.created_by, b.payment_mode, b.total", "", NOT_VOIDED, "");
        while (bills.next()) {
            const SQLite::Statement &bill = bills.row();
            if (!counts(bill.getColumn(0)))
                continue;
            ++totals.bill_count;
            // A bill of another mode, or of none, has been counted above but adds to neither sum.
            const std::string mode = to_lower_ascii(text_or_empty(bill.getColumn(1)));
            if (mode == "cash") {
                totals.cash += Decimal::parse(text_view(bill.getColumn(2)));
            } else if (mode == "upi") {
                totals.upi += Decimal::parse(text_view(bill.getColumn(2)));
            }
        }
    }
    // Only the lines of complimentary bills are looked up: their value is what was given away.
    BillsOfRange lines(*conn_, dates, "b.created_by, i.subtotal", "JOIN bill_items i ON i.bill_id = b.id",
        std::string(NOT_VOIDED) + " AND b.payment_mode = 'complimentary' COLLATE NOCASE", "");
    // The join gives a row for each line, so bill_count must not be raised here; these bills were
    // counted in the first pass.
    while (lines.next()) {
        if (counts(lines.row().getColumn(0)))
            totals.complimentary_value += Decimal::parse(text_view(lines.row().getColumn(1)));
    }
    totals.sales_total = totals.cash + totals.upi;
    return totals;
}

std::vector<ItemSalesRow> LocalDB::day_item_report(const std::string &biz_date) const
{
    const std::string day = _day_or_today(biz_date);
    return item_report_of_dates({ day, day });
}

// Groups by the item name stored on the bill line, matched exactly, so an item renamed between two
// sales gets a row under each name. Codes come from the current items table, and a name no longer
// there gets an empty code.
std::vector<ItemSalesRow> LocalDB::item_report_of_dates(const BizDateRange &dates) const
{
    std::map<std::string, std::string> codes;
    {
        SQLite::Statement items(*conn_, "SELECT name, item_code FROM items ORDER BY rowid");
        while (items.executeStep()) {
            // When items share a name, the one with the highest rowid sets the code, even if it
            // has none.
            codes[items.getColumn(0).getString()] = text_or_empty(items.getColumn(1));
        }
    }
    std::vector<ItemSalesRow> rows;
    std::map<std::string, std::size_t> row_of_name;
    BillsOfRange lines(*conn_, dates, "i.item_name, i.qty, i.subtotal",
        "JOIN bill_items i ON i.bill_id = b.id", NOT_VOIDED, "b.rowid, i.rowid");
    while (lines.next()) {
        const SQLite::Statement &line = lines.row();
        std::string name = line.getColumn(0).getString();
        // Stores the index the new row is about to take, so a name that was added must be pushed
        // right away. An index stays valid when the vector grows, where a pointer would not. Lines
        // of 2 for 40.00 and 1 for 20.00 under one name end as 3 and 60.00.
        auto [found, added] = row_of_name.emplace(name, rows.size());
        if (added) {
            const auto code = codes.find(name);
            rows.push_back(
                { std::move(name), code == codes.end() ? std::string() : code->second, 0, Decimal() });
        }
        ItemSalesRow &row = rows[found->second];
        row.qty += line.getColumn(1).getInt64();
        row.amount += Decimal::parse(text_view(line.getColumn(2)));
    }
    // Built once per row, so the sort does not lower-case names again for each comparison. Codes
    // compare as text: "10" comes before "2", and an item without a code comes after "998".
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(rows.size());
    for (const auto &row : rows) {
        keys.emplace_back(row.item_code.empty() ? "999" : row.item_code, name_key(row.item_name));
    }
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Sorts indexes rather than rows, which keeps each key lined up with its row. Rows with equal
    // keys stay in the order first sold.
    std::stable_sort(
        order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<ItemSalesRow> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order) {
        // Each index occurs once in the order, so no row is moved from twice.
        sorted.push_back(std::move(rows[i]));
    }
    return sorted;
}

std::vector<ExpenseRow> LocalDB::list_expenses(const std::string &biz_date, const std::string &cashier) const
{
    const std::string wanted_cashier = trim(cashier);
    SQLite::Statement stmt(*conn_,
        wanted_cashier.empty()
            ? "SELECT * FROM day_expenses WHERE biz_date = ? ORDER BY created_at, rowid"
            : "SELECT * FROM day_expenses WHERE biz_date = ? AND cashier = ? ORDER BY created_at, rowid");
    stmt.bind(1, _day_or_today(biz_date));
    // The statement without a cashier has a single placeholder, so a second bind would fail on it.
    if (!wanted_cashier.empty()) {
        stmt.bind(2, wanted_cashier);
    }
    std::vector<ExpenseRow> rows;
    while (stmt.executeStep()) {
        rows.push_back(read_expense(stmt));
    }
    return rows;
}

std::string LocalDB::add_expense(const std::string &particular, const Decimal &amount,
    const std::string &biz_date, const std::string &cashier)
{
    const std::string id = new_uuid();
    auto tx = write_transaction();
    SQLite::Statement insert(*conn_,
        "INSERT INTO day_expenses (id, biz_date, particular, amount, created_at, cashier) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, _day_or_today(biz_date));
    insert.bind(3, trim(particular));
    insert.bind(4, amount.to_string());
    insert.bind(5, iso_utc(clock_->now_utc()));
    insert.bind(6, trim(cashier));
    insert.exec();
    tx.commit();
    return id;
}

// An unknown id deletes nothing and is not reported.
void LocalDB::delete_expense(const std::string &expense_id)
{
    auto tx = write_transaction();
    SQLite::Statement remove(*conn_, "DELETE FROM day_expenses WHERE id = ?");
    remove.bind(1, expense_id);
    remove.exec();
    tx.commit();
}

Decimal LocalDB::expenses_total(const std::string &biz_date, const std::string &cashier) const
{
    const std::string wanted_cashier = trim(cashier);
    SQLite::Statement stmt(*conn_,
        wanted_cashier.empty()
            ? "SELECT SUM(CAST(amount AS REAL)) FROM day_expenses WHERE biz_date = ?"
            : "SELECT SUM(CAST(amount AS REAL)) FROM day_expenses WHERE biz_date = ? AND cashier = ?");
    stmt.bind(1, _day_or_today(biz_date));
    if (!wanted_cashier.empty()) {
        stmt.bind(2, wanted_cashier);
    }
    stmt.executeStep();
    const auto sum = stmt.getColumn(0);
    return (sum.isNull() ? Decimal(0) : Decimal::from_double(sum.getDouble())).quantize(2);
}

// Keeps one row per business date and cashier: closing again overwrites the figures and closed_at
// but keeps the row's id. An empty cashier is stored as a name of its own, not as a wildcard.
void LocalDB::save_counter_close(const CounterClose &close)
{
    const std::string biz_date = _day_or_today(close.biz_date);
    const std::string cashier = trim(close.cashier);
    const std::string closed_at = iso_utc(clock_->now_utc());
    auto tx = write_transaction();
    std::optional<std::string> id;
    {
        // Looked up inside the write transaction, so no other connection can add the same close
        // between this check and the write.
        SQLite::Statement find(*conn_, "SELECT id FROM counter_closes WHERE biz_date = ? AND cashier = ?");
        find.bind(1, biz_date);
        find.bind(2, cashier);
        if (find.executeStep()) {
            id = find.getColumn(0).getString();
        }
    }
    // Both forms bind the same values in the same order.
    SQLite::Statement write(*conn_,
        id ? "UPDATE counter_closes SET petty_cash = ?, sales_cash = ?, sales_upi = ?, sales_total = ?, "
             "complimentary_value = ?, expenses_total = ?, counted_cash = ?, expected_cash = ?, "
             "shortage = ?, eod_petty_cash = ?, owner_amount = ?, notes = ?, cash_denoms = ?, "
             "closed_at = ? WHERE biz_date = ? AND cashier = ? AND id = ?"
           : "INSERT INTO counter_closes (petty_cash, sales_cash, sales_upi, sales_total, "
             "complimentary_value, expenses_total, counted_cash, expected_cash, shortage, "
             "eod_petty_cash, owner_amount, notes, cash_denoms, closed_at, biz_date, cashier, id) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    write.bind(1, close.petty_cash.to_string());
    write.bind(2, close.sales_cash.to_string());
    write.bind(3, close.sales_upi.to_string());
    write.bind(4, close.sales_total.to_string());
    // A close without a complimentary value is stored as "0", not NULL.
    write.bind(5, close.complimentary_value ? close.complimentary_value->to_string() : std::string("0"));
    write.bind(6, close.expenses_total.to_string());
    write.bind(7, close.counted_cash.to_string());
    write.bind(8, close.expected_cash.to_string());
    write.bind(9, close.shortage.to_string());
    write.bind(10, close.eod_petty_cash.to_string());
    write.bind(11, close.owner_amount.to_string());
    write.bind(12, close.notes);
    write.bind(13, denominations_text(close.cash_denoms));
    write.bind(14, closed_at);
    // From here on the values are the WHERE terms of the update but plain columns of the insert,
    // which is why both statements name them last.
    write.bind(15, biz_date);
    write.bind(16, cashier);
    // The existing id picks the row to update; the new one is used only by the insert.
    write.bind(17, id.value_or(new_uuid()));
    write.exec();
    tx.commit();
}

// With a cashier this finds that cashier's close; without one it returns the earliest close of the
// day, whoever made it.
std::optional<CounterCloseRow> LocalDB::get_counter_close(
    const std::string &biz_date, const std::string &cashier) const
{
    const std::string wanted_cashier = trim(cashier);
    SQLite::Statement stmt(*conn_,
        wanted_cashier.empty()
            ? "SELECT * FROM counter_closes WHERE biz_date = ? ORDER BY closed_at, rowid LIMIT 1"
            : "SELECT * FROM counter_closes WHERE biz_date = ? AND cashier = ?");
    stmt.bind(1, _day_or_today(biz_date));
    if (!wanted_cashier.empty()) {
        stmt.bind(2, wanted_cashier);
    }
    if (!stmt.executeStep()) {
        return std::nullopt;
    }
    return read_close(stmt);
}

std::vector<CounterCloseRow> LocalDB::list_counter_closes(const std::string &biz_date) const
{
    // Saving a close again renews closed_at, so a corrected close moves behind the ones made
    // before it.
    SQLite::Statement stmt(
        *conn_, "SELECT * FROM counter_closes WHERE biz_date = ? ORDER BY closed_at, rowid");
    stmt.bind(1, _day_or_today(biz_date));
    std::vector<CounterCloseRow> rows;
    while (stmt.executeStep()) {
        rows.push_back(read_close(stmt));
    }
    return rows;
}

OwnerDayReport LocalDB::owner_day_report(const std::string &biz_date) const
{
    OwnerDayReport report;
    // Resolved once and handed to each part, so a report started just before the day changes does
    // not mix two dates.
    report.biz_date = _day_or_today(biz_date);
    report.totals = day_payment_totals(report.biz_date);
    report.items = day_item_report(report.biz_date);
    report.expenses = list_expenses(report.biz_date);
    report.expenses_total = expenses_total(report.biz_date);
    report.counter_closes = list_counter_closes(report.biz_date);
    if (!report.counter_closes.empty()) {
        // The list is ordered by closing time, so this is the same row get_counter_close returns
        // without a cashier.
        report.counter_close = report.counter_closes.front();
    }
    return report;
}

// Works from the given close alone: an empty biz_date is passed on as it is, not replaced by
// today. queue_counter_close reads biz_date and cashier back out of this body to find the close it
// replaces.
nlohmann::ordered_json counter_close_body(const CounterClose &close, const std::string &closed_at)
{
    auto expenses = nlohmann::ordered_json::array();
    for (const ExpenseRow &expense : close.expenses) {
        // A braced list of pairs that each start with a string becomes a JSON object, so the array
        // holds one object per expense. The amount goes out as the text it already is, without
        // rounding.
        expenses.push_back({ { "particular", expense.particular }, { "amount", expense.amount } });
    }
    nlohmann::ordered_json body;
    body["biz_date"] = close.biz_date;
    body["cashier"] = trim(close.cashier);
    body["counted_cash"] = close.counted_cash.quantize(2).to_string();
    // Both petty-cash fields are fixed text whatever the close holds; its own figures go into the
    // local row through save_counter_close.
    body["petty_cash"] = "0.00";
    body["eod_petty_cash"] = "0.00";
    body["notes"] = close.notes;
    body["expenses"] = std::move(expenses);
    // Without a closing time the key is left out altogether rather than sent empty.
    if (!closed_at.empty())
        body["closed_at"] = closed_at;
    return body;
}

} // namespace brewnest
