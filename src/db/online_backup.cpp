// Online copies of the database file and the checks around them.

#include "db/online_backup.h"

#include "core/errors.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace brewnest {

namespace fs = std::filesystem;

namespace {

const char *const STOPPED = "backup stopped before it was complete";

std::string single_text(SQLite::Database &conn, const char *sql)
{
    SQLite::Statement query(conn, sql);
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

// Removes the partial copy unless the copy reached its final name.
class PartialFile {
public:
    explicit PartialFile(fs::path path)
        : path_(std::move(path))
    {
    }
    ~PartialFile()
    {
        if (!kept_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    const fs::path &path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

void copy_pages(SQLite::Database &source, SQLite::Database &dest, const OnlineBackupOptions &options)
{
    // With write-ahead logging an open read transaction pins one snapshot for every step, and
    // writers carry on beside it; without it each step reads afresh and SQLite starts the copy
    // over whenever another connection has written in between.
    const bool hold_snapshot = single_text(source, "PRAGMA journal_mode") == "wal";
    if (hold_snapshot) {
        source.exec("BEGIN");
        single_text(source, "SELECT count(*) FROM sqlite_master");
    }
    {
        SQLite::Backup backup(dest, source);
        for (;;) {
            const int rc = backup.executeStep(options.pages_per_step);
            if (rc == SQLITE_DONE)
                break;
            if (options.keep_going && !options.keep_going())
                throw std::runtime_error(STOPPED);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(5);
        }
    }
    if (hold_snapshot)
        source.exec("COMMIT");
}

} // namespace

std::uintmax_t copy_database_online(
    const std::string &source_path, const std::string &dest_path, const OnlineBackupOptions &options)
{
    if (!fs::is_regular_file(source_path))
        throw UserError("no database at " + source_path);
    const fs::path final_path(dest_path);
    if (final_path.has_parent_path())
        fs::create_directories(final_path.parent_path());
    PartialFile partial(fs::path(dest_path + PARTIAL_SUFFIX));
    fs::remove(partial.path());
    {
        SQLite::Database source(source_path, SQLite::OPEN_READWRITE);
        source.setBusyTimeout(5000);
        SQLite::Database dest(partial.path().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A fresh file under a temporary name needs no journal: a copy cut short is thrown away.
        dest.exec("PRAGMA journal_mode = OFF");
        dest.exec("PRAGMA synchronous = OFF");
        copy_pages(source, dest, options);
    }
    {
        // The copied header still says write-ahead log; a backup is one self-contained file.
        // This connection syncs the whole file to disk as it commits the change.
        SQLite::Database copy(partial.path().string(), SQLite::OPEN_READWRITE);
        if (single_text(copy, "PRAGMA journal_mode = DELETE") != "delete")
            throw std::runtime_error("could not make the backup a single file");
    }
    check_database_file(partial.path().string(), options.keep_going);
    const std::uintmax_t size = fs::file_size(partial.path());
    fs::rename(partial.path(), final_path);
    partial.keep();
    return size;
}

void check_database_file(const std::string &path, const KeepGoing &keep_going)
{
    if (!fs::is_regular_file(path))
        throw UserError("no file at " + path);
    std::string verdict;
    try {
        SQLite::Database conn(path, SQLite::OPEN_READONLY);
        // The check walks every index against its table; through a memory map its many reads
        // cost no system call each (half the time on a file of a few years of bills).
        conn.exec("PRAGMA mmap_size = " + std::to_string(fs::file_size(path)));
        if (keep_going) {
            sqlite3_progress_handler(
                conn.getHandle(), 100000,
                [](void *go_on) { return (*static_cast<const KeepGoing *>(go_on))() ? 0 : 1; },
                const_cast<KeepGoing *>(&keep_going));
        }
        if (single_text(conn, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'bills'")
            != "1")
            throw UserError(path + " is not a TilloWave POS database");
        SQLite::Statement check(conn, "PRAGMA integrity_check");
        while (check.executeStep()) {
            const std::string line = check.getColumn(0).getString();
            if (line != "ok")
                verdict += (verdict.empty() ? "" : "; ") + line;
        }
    } catch (const SQLite::Exception &error) {
        if (error.getErrorCode() == SQLITE_INTERRUPT)
            throw std::runtime_error(STOPPED);
        throw UserError(path + " is not a sound database: " + error.what());
    }
    if (!verdict.empty())
        throw UserError(path + " failed its integrity check: " + verdict);
}

bool database_in_use(const std::string &path)
{
    if (!fs::exists(path))
        return false;
    SQLite::Database conn(path, SQLite::OPEN_READWRITE);
    conn.exec("PRAGMA locking_mode = EXCLUSIVE");
    try {
        // Nothing waits: any lock held elsewhere answers at once.
        conn.exec("BEGIN EXCLUSIVE");
        conn.exec("ROLLBACK");
    } catch (const SQLite::Exception &error) {
        if (error.getErrorCode() == SQLITE_BUSY || error.getErrorCode() == SQLITE_LOCKED)
            return true;
        throw;
    }
    return false;
}

} // namespace brewnest
