#pragma once
// Prepared statements with their values bound in order; a none binds NULL. Values are always
// bound, never spliced into the SQL text.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>

namespace brewnest::cloud {

namespace sql_detail {
inline void bind_value(SQLite::Statement &q, int index, const std::string &value)
{
    q.bind(index, value);
}
inline void bind_value(SQLite::Statement &q, int index, const char *value)
{
    q.bind(index, value);
}
inline void bind_value(SQLite::Statement &q, int index, int value)
{
    q.bind(index, value);
}
inline void bind_value(SQLite::Statement &q, int index, long long value)
{
    q.bind(index, static_cast<int64_t>(value));
}
inline void bind_value(SQLite::Statement &q, int index, const std::optional<std::string> &value)
{
    value ? q.bind(index, *value) : q.bind(index);
}
} // namespace sql_detail

template <class... Args>
SQLite::Statement query(SQLite::Database &db, const std::string &sql, const Args &...args)
{
    SQLite::Statement q(db, sql);
    int index = 0;
    (sql_detail::bind_value(q, ++index, args), ...);
    return q;
}

// Runs a statement that returns no rows; gives the number of rows changed.
template <class... Args> int execute(SQLite::Database &db, const std::string &sql, const Args &...args)
{
    return query(db, sql, args...).exec();
}

} // namespace brewnest::cloud
