#include "database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <unordered_map>

namespace brewnest::cloud {

namespace {

namespace fs = std::filesystem;

// Amounts are decimal text; instants are ISO 8601 UTC text, bills also carry epoch seconds
// so that period queries can compare numbers.
constexpr const char *SCHEMA_1 = R"sql(
CREATE TABLE IF NOT EXISTS shops (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    timezone TEXT NOT NULL,
    owner_group TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS staff (
    id TEXT PRIMARY KEY,
    shop_id TEXT NOT NULL,
    username TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    UNIQUE (shop_id, username)
);
CREATE INDEX IF NOT EXISTS staff_by_username ON staff (username);
CREATE TABLE IF NOT EXISTS tokens (
    token_hash TEXT PRIMARY KEY,
    staff_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS receipt_settings (
    shop_id TEXT PRIMARY KEY,
    receipt_template TEXT NOT NULL,
    address TEXT,
    receipt_phone TEXT,
    gstin TEXT,
    gst_rate TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
    shop_id TEXT NOT NULL,
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (shop_id, id)
);
CREATE TABLE IF NOT EXISTS items (
    shop_id TEXT NOT NULL,
    id TEXT NOT NULL,
    category_id TEXT,
    name TEXT NOT NULL,
    price TEXT NOT NULL,
    photo_file TEXT,
    photo_type TEXT,
    created_at TEXT NOT NULL,
    PRIMARY KEY (shop_id, id)
);
CREATE TABLE IF NOT EXISTS bills (
    shop_id TEXT NOT NULL,
    local_id TEXT NOT NULL,
    bill_number TEXT NOT NULL,
    total TEXT NOT NULL,
    discount TEXT NOT NULL,
    tax TEXT NOT NULL,
    payment_mode TEXT NOT NULL,
    created_at TEXT NOT NULL,
    created_epoch INTEGER NOT NULL,
    list_total TEXT,
    created_by TEXT NOT NULL,
    received_at TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active',
    voided_at TEXT,
    void_reason TEXT,
    voided_by TEXT,
    voided_by_role TEXT,
    PRIMARY KEY (shop_id, local_id)
);
CREATE INDEX IF NOT EXISTS bills_by_time ON bills (shop_id, created_epoch);
CREATE TABLE IF NOT EXISTS bill_lines (
    shop_id TEXT NOT NULL,
    local_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    item_id TEXT,
    item_name TEXT NOT NULL,
    qty INTEGER NOT NULL,
    unit_price TEXT NOT NULL,
    subtotal TEXT NOT NULL,
    PRIMARY KEY (shop_id, local_id, position)
);
CREATE TABLE IF NOT EXISTS pending_voids (
    shop_id TEXT NOT NULL,
    local_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    voided_by TEXT NOT NULL,
    voided_by_role TEXT NOT NULL,
    voided_at TEXT NOT NULL,
    PRIMARY KEY (shop_id, local_id)
);
CREATE TABLE IF NOT EXISTS counter_closes (
    shop_id TEXT NOT NULL,
    biz_date TEXT NOT NULL,
    cashier TEXT NOT NULL,
    counted_cash TEXT NOT NULL,
    petty_cash TEXT NOT NULL,
    eod_petty_cash TEXT NOT NULL,
    notes TEXT NOT NULL,
    expenses TEXT NOT NULL,
    closed_at TEXT NOT NULL,
    PRIMARY KEY (shop_id, biz_date, cashier)
);
CREATE TABLE IF NOT EXISTS login_failures (
    key TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failure INTEGER NOT NULL,
    locked_until INTEGER NOT NULL
);
)sql";

// Each entry brings the schema from the version before to its own (its place, from 1).
// The counter a bill was sold at, as the counter sent it; none from a one-counter shop.
constexpr const char *SCHEMA_2 = R"sql(ALTER TABLE bills ADD COLUMN counter_code TEXT)sql";

// Moved on by every change to the shop's menu answer; counters compare it with the one they applied.
constexpr const char *SCHEMA_3
    = R"sql(ALTER TABLE shops ADD COLUMN menu_version INTEGER NOT NULL DEFAULT 1)sql";

// The shop's UPI ID and payee for the payment code on receipts, and whether every bill prints it.
constexpr const char *SCHEMA_4 = R"sql(
ALTER TABLE receipt_settings ADD COLUMN upi_vpa TEXT;
ALTER TABLE receipt_settings ADD COLUMN upi_payee_name TEXT;
ALTER TABLE receipt_settings ADD COLUMN upi_qr_every_bill INTEGER NOT NULL DEFAULT 0;
)sql";

const std::vector<const char *> MIGRATIONS = { SCHEMA_1, SCHEMA_2, SCHEMA_3, SCHEMA_4 };

class SqliteDatabase : public Database {
public:
    SqliteDatabase(const std::string &file, int flags)
        : db_(file, flags)
    {
        db_.setBusyTimeout(5000);
    }

    SQLite::Database &db() { return db_; }

    Rows run(const std::string &sql, const std::vector<SqlValue> &values) override
    {
        SQLite::Statement &q = prepared(sql);
        // Ready for its next run whichever way this one ends.
        struct Rewind {
            SQLite::Statement &q;
            ~Rewind()
            {
                q.tryReset();
                q.clearBindings();
            }
        } rewind { q };
        int index = 0;
        for (const SqlValue &value : values) {
            ++index;
            if (const auto *number = std::get_if<long long>(&value))
                q.bind(index, static_cast<int64_t>(*number));
            else if (const auto *text = std::get_if<std::string>(&value))
                q.bind(index, *text);
            else
                q.bind(index);
        }
        std::vector<std::string> names;
        for (int i = 0; i < q.getColumnCount(); ++i)
            names.emplace_back(q.getColumnName(i));
        std::vector<std::vector<std::optional<std::string>>> rows;
        while (q.executeStep()) {
            std::vector<std::optional<std::string>> row;
            for (int i = 0; i < q.getColumnCount(); ++i) {
                const SQLite::Column column = q.getColumn(i);
                row.push_back(column.isNull() ? std::nullopt : std::optional(column.getString()));
            }
            rows.push_back(std::move(row));
        }
        const int changes = names.empty() ? db_.getChanges() : 0;
        return Rows(std::move(names), std::move(rows), changes);
    }

    void exec(const std::string &sql) override { db_.exec(sql); }
    // SQLite has one writer at a time, the write transaction itself.
    void lock(const std::string &) override { }

private:
    // The service runs the same few statements over and over: each is parsed once per
    // connection. The bound keeps one-off statements from piling up.
    SQLite::Statement &prepared(const std::string &sql)
    {
        auto found = statements_.find(sql);
        if (found != statements_.end())
            return *found->second;
        if (statements_.size() >= MAX_PREPARED)
            statements_.clear();
        return *statements_.emplace(sql, std::make_unique<SQLite::Statement>(db_, sql)).first->second;
    }

    static constexpr std::size_t MAX_PREPARED = 128;
    SQLite::Database db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};

// Password hashes and sales live here: the folder and the files are the service user's only.
void keep_private(const fs::path &data_dir, const fs::path &file)
{
    fs::create_directories(data_dir);
    fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace);
    for (const char *suffix : { "", "-wal", "-shm" }) {
        std::error_code missing;
        fs::permissions(fs::path(file.string() + suffix), fs::perms::owner_read | fs::perms::owner_write,
            fs::perm_options::replace, missing);
    }
}

class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(const std::string &data_dir)
        : data_dir_(data_dir)
        , file_(data_dir_ / "cloud.db")
    {
    }

    std::unique_ptr<Database> open_writer() override
    {
        // SQLite's memory statistics take one process-wide lock on every allocation, which the
        // request threads' reads and the committer would otherwise queue on. Only possible
        // before SQLite's first use; later it changes nothing.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        keep_private(data_dir_, file_);
        auto db
            = std::make_unique<SqliteDatabase>(file_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // SQLite gives the journal files the mode of the database file.
        keep_private(data_dir_, file_);
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=FULL");
        return db;
    }

    std::unique_ptr<Database> open_reader() override
    {
        return std::make_unique<SqliteDatabase>(file_.string(), SQLite::OPEN_READONLY);
    }

    const std::vector<const char *> &migrations() const override { return MIGRATIONS; }

    const char *begin_write() const override { return "BEGIN IMMEDIATE"; }
    const char *begin_read() const override { return "BEGIN"; }

private:
    fs::path data_dir_;
    fs::path file_;
};

} // namespace

std::unique_ptr<Storage> sqlite_storage(const std::string &data_dir)
{
    return std::make_unique<SqliteStorage>(data_dir);
}

} // namespace brewnest::cloud
