#pragma once
// The storage interface of the service: one connection to its database, SQLite or PostgreSQL.
// Statements are written once in the SQL both understand, with `?` for each value; a
// statement's whole result is read at once and walked like a cursor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brewnest::cloud {

// A bound value: NULL, a whole number or text.
using SqlValue = std::variant<std::monostate, long long, std::string>;

// One value of a result row.
class Field {
public:
    explicit Field(const std::optional<std::string> *value)
        : value_(value)
    {
    }
    bool isNull() const { return !*value_; }
    std::string getString() const { return value_->value_or(""); }
    int getInt() const { return static_cast<int>(getInt64()); }
    long long getInt64() const;

private:
    const std::optional<std::string> *value_;
};

// The rows of one statement.
class Rows {
public:
    Rows() = default;
    Rows(std::vector<std::string> names, std::vector<std::vector<std::optional<std::string>>> rows,
        int changes);

    // Moves to the next row; false after the last.
    bool executeStep();
    bool hasRow() const { return current_ > 0 && current_ <= rows_.size(); }
    Field getColumn(int index) const;
    Field getColumn(const std::string &name) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    int changes() const { return changes_; }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<std::optional<std::string>>> rows_;
    std::size_t current_ = 0;
    int changes_ = 0;
};

class Database {
public:
    virtual ~Database() = default;
    virtual Rows run(const std::string &sql, const std::vector<SqlValue> &values) = 0;
    // Statements without values and results: transaction control.
    virtual void exec(const std::string &sql) = 0;
    // Holds `key` until the transaction ends: writers of several instances on one key go one
    // after the other. A no-op where the database has a single writer.
    virtual void lock(const std::string &key) = 0;
};

// Where the data lives, and how its connections and transactions are made.
class Storage {
public:
    virtual ~Storage() = default;
    virtual std::unique_ptr<Database> open_writer() = 0;
    virtual std::unique_ptr<Database> open_reader() = 0;
    // The schema's steps: step i brings version i - 1 to version i.
    virtual const std::vector<const char *> &migrations() const = 0;
    virtual const char *begin_write() const = 0;
    virtual const char *begin_read() const = 0;
};

// Brings the schema of `db` (a writing connection of `storage`) up to date in one transaction:
// runs the steps after the version in schema_version and records the last. Instances starting
// together migrate one after the other.
void migrate(const Storage &storage, Database &db);

// SQLite in `data_dir` (cloud.db, kept private to the service's user).
std::unique_ptr<Storage> sqlite_storage(const std::string &data_dir);
// PostgreSQL at a libpq connection URL (postgresql://...).
std::unique_ptr<Storage> postgresql_storage(const std::string &url);

} // namespace brewnest::cloud
