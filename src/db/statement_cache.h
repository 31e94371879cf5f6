#pragma once
// Statements a connection runs over and over (a sale's inserts, a setting's read) parsed once:
// `use` hands out the kept statement, reset and unbound again when the handle goes.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace brewnest {

class StatementCache {
public:
    class Use {
    public:
        explicit Use(SQLite::Statement &statement)
            : statement_(statement)
        {
        }
        ~Use()
        {
            statement_.tryReset();
            statement_.clearBindings();
        }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        SQLite::Statement *operator->() { return &statement_; }
        SQLite::Statement &operator*() { return statement_; }

    private:
        SQLite::Statement &statement_;
    };

    // `sql` must not be in use already (one handle per statement at a time).
    Use use(SQLite::Database &db, const char *sql)
    {
        auto found = statements_.find(sql);
        if (found == statements_.end())
            found = statements_.emplace(sql, std::make_unique<SQLite::Statement>(db, sql)).first;
        return Use(*found->second);
    }

private:
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};

} // namespace brewnest
