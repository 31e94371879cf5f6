#pragma once
// Reading nullable columns and binding optional values, shared by the store's source files.

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>
#include <string_view>

namespace brewnest {

inline std::optional<std::string> optional_text(const SQLite::Column &column)
{
    if (column.isNull()) {
        return std::nullopt;
    }
    return column.getString();
}

// NULL reads as the empty text.
inline std::string text_or_empty(const SQLite::Column &column)
{
    return column.isNull() ? std::string() : column.getString();
}

// The column's text without a copy, valid until the statement moves on; NULL reads as empty.
inline std::string_view text_view(const SQLite::Column &column)
{
    const char *text = column.getText();
    return { text, static_cast<std::size_t>(column.getBytes()) };
}

inline void bind_optional(SQLite::Statement &stmt, int index, const std::optional<std::string> &value)
{
    if (value) {
        stmt.bind(index, *value);
    } else {
        stmt.bind(index);
    }
}

} // namespace brewnest
