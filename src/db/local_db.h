#pragma once
// The one store class: owns the SQLite connection of one database file and offers every
// store operation (schema and settings here; menu, bills, corrections, day accounting and
// the session token in their own source files).

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <memory>
#include <optional>
#include <string>

namespace brewnest {

class Clock;

class LocalDB {
public:
    // Opens (creating when missing, folders included) and upgrades the file at `path`.
    explicit LocalDB(const std::string &path, const Clock *clock = nullptr);
    ~LocalDB();
    LocalDB(const LocalDB &) = delete;
    LocalDB &operator=(const LocalDB &) = delete;

    const std::string &path() const { return path_; }
    SQLite::Database &conn() { return *conn_; }
    const Clock &clock() const { return *clock_; }

    // Every writing store operation runs in one of these: BEGIN IMMEDIATE takes the write
    // lock up front (waiting out the other connection), rolls back unless committed.
    //   auto tx = write_transaction(); ...; tx.commit();
    SQLite::Transaction write_transaction();

    // ---- settings ----
    void set_setting(const std::string &key, const std::string &value);
    std::optional<std::string> get_setting(const std::string &key) const;
    std::string get_setting(const std::string &key, const std::string &fallback) const;

    // ---- session token (the desktop's credential store; needs a running Qt application) ----
    // The stored token, or none; carries a clear-text token of an older file over once.
    std::optional<std::string> load_session_token();
    // Kept for this process only when the credential store cannot be reached; never in clear.
    void save_session_token(const std::string &token);
    void clear_session_token();

private:
    void _migrate_counter_closes_per_cashier();

    std::string path_;
    const Clock *clock_;
    std::unique_ptr<SQLite::Database> conn_;
};

} // namespace brewnest
