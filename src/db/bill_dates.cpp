// Business dates of bills: the stored column, its upgrade, and reads of a range of dates.

#include "db/bill_dates.h"

#include "core/instant.h"

#include <utility>
#include <vector>

namespace brewnest {

namespace {

// EXISTS stops at the first row without a date, so the whole table is read only when no index
// helps and every bill is dated.
bool has_undated_bills(SQLite::Database &conn)
{
    return conn.execAndGet("SELECT EXISTS (SELECT 1 FROM bills WHERE biz_date IS NULL)").getInt() != 0;
}

// A one-day range uses only ?1, so the constructor must bind ?2 only when the two dates differ.
std::string range_sql(const BizDateRange &range, bool undated, const std::string &columns,
    const std::string &joins, const std::string &filter, const std::string &order)
{
    std::string condition = range.first == range.last ? "b.biz_date = ?1" : "b.biz_date BETWEEN ?1 AND ?2";
    std::string dating;
    if (undated) {
        // The brackets keep the OR together; without them the filter added by AND would apply only
        // to the undated rows.
        condition = "(" + condition + " OR b.biz_date IS NULL)";
        dating = ", b.biz_date, b.created_at";
    }
    std::string sql = "SELECT " + columns + dating + " FROM bills b " + joins + " WHERE " + condition;
    if (!filter.empty())
        sql += " AND " + filter;
    if (!order.empty())
        sql += " ORDER BY " + order;
    return sql;
}

} // namespace

// Empty text rather than NULL, so that a bill whose created_at cannot be read is not picked up for
// dating again.
std::string stored_biz_date(std::string_view created_at)
{
    return biz_date_of(created_at).value_or(std::string());
}

// undated_ is set before stmt_ because the SQL depends on it; the members must stay declared in
// that order.
BillsOfRange::BillsOfRange(SQLite::Database &conn, const BizDateRange &range, const std::string &columns,
    const std::string &joins, const std::string &filter, const std::string &order)
    : range_(range)
    , undated_(has_undated_bills(conn))
    , stmt_(conn, range_sql(range, undated_, columns, joins, filter, order))
{
    // The two dating columns come last, after the caller's own. When undated_ is false they are
    // absent and next() does not use this index.
    date_column_ = stmt_.getColumnCount() - 2;
    stmt_.bind(1, range_.first);
    if (range_.first != range_.last)
        stmt_.bind(2, range_.last);
}

bool BillsOfRange::next()
{
    while (stmt_.executeStep()) {
        if (!undated_ || !stmt_.getColumn(date_column_).isNull())
            return true;
        const std::string day = stored_biz_date(stmt_.getColumn(date_column_ + 1).getString());
        // Dates as YYYY-MM-DD sort as text in calendar order, so plain string comparison tests the
        // range.
        if (!day.empty() && day >= range_.first && day <= range_.last)
            return true;
    }
    return false;
}

void upgrade_bill_dates(SQLite::Database &conn)
{
    // Rows are collected first and the query closed, so that no update changes the column a
    // running query filters on.
    std::vector<std::pair<long long, std::string>> undated;
    {
        SQLite::Statement query(conn, "SELECT rowid, created_at FROM bills WHERE biz_date IS NULL");
        while (query.executeStep())
            undated.emplace_back(query.getColumn(0).getInt64(), query.getColumn(1).getString());
    }
    SQLite::Statement fill(conn, "UPDATE bills SET biz_date = ? WHERE rowid = ?");
    for (const auto &[rowid, created_at] : undated) {
        fill.bind(1, stored_biz_date(created_at));
        fill.bind(2, static_cast<std::int64_t>(rowid));
        fill.exec();
        // SQLite accepts new bindings only on a statement that has been reset.
        fill.reset();
    }
    // Indexed after the fill, so that dating an older file writes each index entry once.
    conn.exec("CREATE INDEX IF NOT EXISTS ix_bills_biz_date ON bills(biz_date)");
    // A created_at changed without its date (a plain UPDATE) is dated again.
    conn.exec("CREATE TRIGGER IF NOT EXISTS bills_redate AFTER UPDATE OF created_at ON bills "
              "WHEN NEW.created_at IS NOT OLD.created_at AND NEW.biz_date IS OLD.biz_date "
              "BEGIN UPDATE bills SET biz_date = NULL WHERE rowid = NEW.rowid; END");
}

} // namespace brewnest
