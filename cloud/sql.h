#pragma once
// Statements with their values bound in order; a none binds NULL. Values are always bound,
// never spliced into the SQL text.

#include "database.h"

#include <optional>
#include <string>

namespace brewnest::cloud {

namespace sql_detail {
inline SqlValue value(const std::string &v)
{
    return v;
}
inline SqlValue value(const char *v)
{
    return std::string(v);
}
inline SqlValue value(int v)
{
    return static_cast<long long>(v);
}
inline SqlValue value(long long v)
{
    return v;
}
inline SqlValue value(const std::optional<std::string> &v)
{
    return v ? SqlValue(*v) : SqlValue();
}
} // namespace sql_detail

template <class... Args> Rows query(Database &db, const std::string &sql, const Args &...args)
{
    return db.run(sql, { sql_detail::value(args)... });
}

// Runs a statement that returns no rows; gives the number of rows changed.
template <class... Args> int execute(Database &db, const std::string &sql, const Args &...args)
{
    return query(db, sql, args...).changes();
}

} // namespace brewnest::cloud
