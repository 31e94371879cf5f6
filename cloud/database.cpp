/*
 * Walks a statement's fully read result row by row and brings a database schema up to date. A Rows
 * object owns the values, and the Field objects it hands out only point into it, so they must not
 * outlive it. The migration uses the same cursor to read the stored version.
 */
#include "database.h"

#include <stdexcept>

namespace brewnest::cloud {

long long Field::getInt64() const
{
    // NULL reads as 0, so a caller that must tell them apart asks isNull() first; text that does
    // not start with a number makes stoll throw.
    if (!*value_)
        return 0;
    return std::stoll(**value_);
}

Rows::Rows(
    std::vector<std::string> names, std::vector<std::vector<std::optional<std::string>>> rows, int changes)
    : names_(std::move(names))
    , rows_(std::move(rows))
    , changes_(changes)
{
}

bool Rows::executeStep()
{
    // current_ is 1-based: 0 is before the first row and size + 1 after the last, where it stays
    // however often this is called.
    if (current_ <= rows_.size())
        ++current_;
    return hasRow();
}

Field Rows::getColumn(int index) const
{
    if (!hasRow() || index < 0 || static_cast<std::size_t>(index) >= names_.size())
        throw std::out_of_range("no such column in the current row");
    return Field(&rows_[current_ - 1][static_cast<std::size_t>(index)]);
}

Field Rows::getColumn(const std::string &name) const
{
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return getColumn(static_cast<int>(i));
    throw std::out_of_range("no column " + name);
}

void migrate(const Storage &storage, Database &db)
{
    const std::vector<const char *> &steps = storage.migrations();
    db.exec(storage.begin_write());
    try {
        // Taken before the version is read, so that an instance that had to wait sees the version
        // the other one recorded.
        db.lock("schema");
        db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        Rows version = db.run("SELECT version FROM schema_version", {});
        const long long current = version.executeStep() ? version.getColumn(0).getInt64() : 0;
        // The version is also the index of the next step: at version 1 of 3, steps[1] and steps[2]
        // run and 3 is recorded. A new table has no row and starts at 0.
        for (std::size_t step = static_cast<std::size_t>(current); step < steps.size(); ++step)
            db.exec(steps[step]);
        db.run("DELETE FROM schema_version", {});
        db.run("INSERT INTO schema_version (version) VALUES (?)", { static_cast<long long>(steps.size()) });
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

} // namespace brewnest::cloud
