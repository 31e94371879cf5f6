#pragma once
// Business dates stored on bills, so that the figures of a day or of a range of days read
// only their own rows through the `bills.biz_date` index instead of dating every bill.
//
// A bill's `biz_date` is its business date, the empty text when created_at is not an instant,
// or NULL while not yet worked out (a row of an older version, or one whose created_at was
// changed by a plain UPDATE). The store fills NULLs when it opens a file; until then the
// reads below date those rows from created_at, so every row counts exactly once.

#include "db/day_records.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <string_view>

namespace brewnest {

// The stored form of a bill's business date.
std::string stored_biz_date(std::string_view created_at);

// Reads `SELECT <columns> FROM bills b <joins> WHERE <the range> <filter> ORDER BY <order>`
// over the bills `b` of a business-date range, skipping rows outside it. Columns are numbered
// from 0 as listed in `columns`. One day is an equality on the index, so rows come in the
// order the bills were written without a sort.
class BillsOfRange {
public:
    BillsOfRange(SQLite::Database &conn, const BizDateRange &range, const std::string &columns,
        const std::string &joins, const std::string &filter, const std::string &order);

    bool next();
    const SQLite::Statement &row() const { return stmt_; }

private:
    BizDateRange range_;
    bool undated_;
    int date_column_;
    SQLite::Statement stmt_;
};

// Adds the column, its index and the trigger that marks a changed created_at for dating again,
// then dates every row without a stored date. Part of the opening's upgrade transaction.
void upgrade_bill_dates(SQLite::Database &conn);

} // namespace brewnest
