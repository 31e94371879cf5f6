#pragma once
// The store's own SQLite connection, for tests and benchmarks that look at rows directly.

#include "db/local_db.h"

namespace brewnest {

struct LocalDbTestAccess {
    static SQLite::Database &conn(LocalDB &db) { return *db.conn_; }
};

namespace testing {

inline SQLite::Database &db_conn(LocalDB &db)
{
    return LocalDbTestAccess::conn(db);
}

// For a store opened just for one check: the connection lasts as long as the full expression.
inline SQLite::Database &db_conn(LocalDB &&db)
{
    return LocalDbTestAccess::conn(db);
}

} // namespace testing
} // namespace brewnest
