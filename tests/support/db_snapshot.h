#pragma once
// Every row of every table of a database as one text, to show that a refused store
// operation left the file exactly as it was.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <vector>

namespace brewnest::testing {

inline std::string table_rows(SQLite::Database &conn)
{
    std::vector<std::string> tables;
    {
        SQLite::Statement names(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (names.executeStep()) {
            tables.push_back(names.getColumn(0).getString());
        }
    }
    std::string out;
    for (const auto &table : tables) {
        SQLite::Statement rows(conn, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (rows.executeStep()) {
            out += table + ":";
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                out += rows.getColumn(i).isNull() ? std::string("<null>") : rows.getColumn(i).getString();
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace brewnest::testing
