// Opening a database file: connection settings, the schema and the upgrade of older files.

#include "db/local_db.h"

#include "core/clock.h"
#include "db/bill_dates.h"
#include "db/credential_store.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace brewnest {

namespace {

// Shared by SCHEMA and the per-cashier rebuild, so both always agree.
const char *const COUNTER_CLOSES_COLUMNS = R"((
    id TEXT PRIMARY KEY,
    biz_date TEXT NOT NULL,
    cashier TEXT NOT NULL DEFAULT '',
    petty_cash TEXT NOT NULL,
    sales_cash TEXT NOT NULL,
    sales_upi TEXT NOT NULL,
    sales_total TEXT NOT NULL,
    complimentary_value TEXT NOT NULL DEFAULT '0',
    expenses_total TEXT NOT NULL,
    counted_cash TEXT NOT NULL,
    expected_cash TEXT NOT NULL,
    shortage TEXT NOT NULL,
    eod_petty_cash TEXT NOT NULL,
    owner_amount TEXT NOT NULL,
    notes TEXT,
    cash_denoms TEXT NOT NULL DEFAULT '{}',
    closed_at TEXT NOT NULL
))";

const std::array<const char *, 17> COUNTER_CLOSES_COLUMN_NAMES = { "id", "biz_date", "cashier", "petty_cash",
    "sales_cash", "sales_upi", "sales_total", "complimentary_value", "expenses_total", "counted_cash",
    "expected_cash", "shortage", "eod_petty_cash", "owner_amount", "notes", "cash_denoms", "closed_at" };

const std::string SCHEMA = std::string(R"(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS items (
    id TEXT PRIMARY KEY,
    category_id TEXT,
    name TEXT NOT NULL,
    price TEXT NOT NULL,
    item_code TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    image_path TEXT,
    shortcut_key TEXT,
    gst_rate TEXT
);
CREATE TABLE IF NOT EXISTS bills (
    id TEXT PRIMARY KEY,
    local_id TEXT UNIQUE NOT NULL,
    bill_number TEXT NOT NULL,
    total TEXT NOT NULL,
    discount TEXT NOT NULL DEFAULT '0',
    tax TEXT NOT NULL DEFAULT '0',
    payment_mode TEXT NOT NULL,
    created_at TEXT NOT NULL,
    synced INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'active',
    voided_at TEXT,
    void_reason TEXT,
    voided_by TEXT,
    voided_by_role TEXT,
    created_by TEXT,
    biz_date TEXT,
    counter_code TEXT,
    receipt_template TEXT,
    corrected_at TEXT
);
CREATE TABLE IF NOT EXISTS bill_items (
    id TEXT PRIMARY KEY,
    bill_id TEXT NOT NULL,
    item_id TEXT,
    item_name TEXT NOT NULL,
    qty INTEGER NOT NULL,
    unit_price TEXT NOT NULL,
    subtotal TEXT NOT NULL,
    gst_rate TEXT,
    FOREIGN KEY(bill_id) REFERENCES bills(id)
);
CREATE TABLE IF NOT EXISTS sync_queue (
    id TEXT PRIMARY KEY,
    bill_local_id TEXT NOT NULL UNIQUE,
    payload TEXT NOT NULL,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS void_queue (
    id TEXT PRIMARY KEY,
    bill_local_id TEXT NOT NULL UNIQUE,
    payload TEXT NOT NULL,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS day_expenses (
    id TEXT PRIMARY KEY,
    biz_date TEXT NOT NULL,
    particular TEXT NOT NULL,
    amount TEXT NOT NULL,
    created_at TEXT NOT NULL,
    cashier TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS close_queue (
    id TEXT PRIMARY KEY,
    biz_date TEXT NOT NULL,
    cashier TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE(biz_date, cashier)
);
CREATE TABLE IF NOT EXISTS receipt_settings_queue (
    id TEXT PRIMARY KEY,
    shop_id TEXT NOT NULL UNIQUE,
    payload TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS counter_closes )")
    + COUNTER_CLOSES_COLUMNS + ";\n";

// Each adds a column that files of older versions lack; on a current file each one is
// refused as a duplicate column, which is expected.
const std::array<const char *, 18> MIGRATE_SQL = {
    "ALTER TABLE counter_closes ADD COLUMN cash_denoms TEXT NOT NULL DEFAULT '{}'",
    "ALTER TABLE items ADD COLUMN item_code TEXT",
    "ALTER TABLE items ADD COLUMN image_path TEXT",
    "ALTER TABLE items ADD COLUMN shortcut_key TEXT",
    "ALTER TABLE items ADD COLUMN gst_rate TEXT",
    "ALTER TABLE bills ADD COLUMN status TEXT NOT NULL DEFAULT 'active'",
    "ALTER TABLE bills ADD COLUMN voided_at TEXT",
    "ALTER TABLE bills ADD COLUMN void_reason TEXT",
    "ALTER TABLE bills ADD COLUMN voided_by TEXT",
    "ALTER TABLE bills ADD COLUMN voided_by_role TEXT",
    "ALTER TABLE bills ADD COLUMN created_by TEXT",
    "ALTER TABLE bills ADD COLUMN biz_date TEXT",
    "ALTER TABLE bills ADD COLUMN counter_code TEXT",
    "ALTER TABLE day_expenses ADD COLUMN cashier TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE counter_closes ADD COLUMN cashier TEXT NOT NULL DEFAULT ''",
    // The GST terms of the sale, so a period's GST can be told once rates change; NULL on
    // bills of older versions.
    "ALTER TABLE bills ADD COLUMN receipt_template TEXT",
    "ALTER TABLE bill_items ADD COLUMN gst_rate TEXT",
    "ALTER TABLE bills ADD COLUMN corrected_at TEXT",
};

const char *const COUNTER_CLOSES_INDEX
    = "CREATE UNIQUE INDEX IF NOT EXISTS ux_counter_closes_day_cashier ON counter_closes(biz_date, cashier)";

// Recent bills read the newest bills by created_at, day figures a bill's lines by its id.
const char *const LEDGER_INDEXES = R"(
CREATE INDEX IF NOT EXISTS ix_bills_created_at ON bills(created_at);
CREATE INDEX IF NOT EXISTS ix_bill_items_bill_id ON bill_items(bill_id);
)";

// SQLite's generic SQLITE_ERROR is how it refuses a statement (duplicate column and the
// like). Busy, read-only, I/O, full-disk or corruption errors are not refusals of the
// statement and must fail the opening rather than leave the schema silently behind.
bool is_refused_statement(const SQLite::Exception &error)
{
    return error.getErrorCode() == SQLITE_ERROR;
}

// A connection that finds the file locked waits up to 5 s. SQLite's own busy timeout naps up
// to 100 ms between tries, so a waiting connection keeps losing the lock to one that commits
// and begins again at once (checkout, sync worker and a correction on their own connections);
// trying every millisecond keeps the waits short and fair.
int wait_for_lock(void *, int attempts)
{
    thread_local std::chrono::steady_clock::time_point started;
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        started = now;
    if (now - started >= std::chrono::milliseconds(5000))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

bool contains_unique(std::string sql)
{
    std::transform(sql.begin(), sql.end(), sql.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return sql.find("UNIQUE") != std::string::npos;
}

} // namespace

LocalDB::LocalDB(const std::string &path, const Clock *clock, CredentialStore *credentials)
    : path_(path)
    , clock_(clock ? clock : &system_clock())
    , credentials_(credentials ? credentials : &keychain_credential_store())
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);

    conn_ = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    sqlite3_busy_handler(conn_->getHandle(), wait_for_lock, nullptr);
    conn_->exec("PRAGMA foreign_keys = OFF");
    // Write-ahead logging: a backup reads one snapshot while the counter keeps committing
    // bills, and every open connection holds the file, so a restore can tell the POS is running.
    conn_->exec("PRAGMA journal_mode = WAL");

    // The whole upgrade is one transaction: a failure anywhere leaves the file as it was,
    // and the next opening starts again.
    auto tx = write_transaction();
    conn_->exec(SCHEMA);
    for (const char *statement : MIGRATE_SQL) {
        try {
            conn_->exec(statement);
        } catch (const SQLite::Exception &error) {
            if (!is_refused_statement(error))
                throw;
        }
    }
    _migrate_counter_closes_per_cashier();
    conn_->exec(COUNTER_CLOSES_INDEX);
    conn_->exec(LEDGER_INDEXES);
    upgrade_bill_dates(*conn_);
    tx.commit();
}

LocalDB::~LocalDB() = default;

LocalDB::Version LocalDB::version() const
{
    auto file_version = statements_.use(*conn_, "PRAGMA data_version");
    file_version->executeStep();
    return { sqlite3_total_changes64(conn_->getHandle()), file_version->getColumn(0).getInt64() };
}

SQLite::Transaction LocalDB::write_transaction()
{
    return SQLite::Transaction(*conn_, SQLite::TransactionBehavior::IMMEDIATE);
}

// Older files declared `biz_date ... UNIQUE` (one close per day). SQLite cannot drop an
// inline constraint, so the table is rebuilt with the per-cashier definition. Runs inside
// the opening's transaction.
void LocalDB::_migrate_counter_closes_per_cashier()
{
    // Statements are finished before the DROP below, which an open read would block.
    std::string definition;
    {
        SQLite::Statement query(
            *conn_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'counter_closes'");
        if (query.executeStep() && !query.getColumn(0).isNull())
            definition = query.getColumn(0).getString();
    }
    if (!contains_unique(definition))
        return;

    std::vector<std::string> present;
    {
        SQLite::Statement info(*conn_, "PRAGMA table_info(counter_closes)");
        while (info.executeStep())
            present.push_back(info.getColumn("name").getString());
    }

    std::string kept;
    for (const char *column : COUNTER_CLOSES_COLUMN_NAMES) {
        if (std::find(present.begin(), present.end(), column) == present.end())
            continue;
        if (!kept.empty())
            kept += ", ";
        kept += column;
    }

    conn_->exec(std::string("CREATE TABLE counter_closes_new ") + COUNTER_CLOSES_COLUMNS);
    conn_->exec("INSERT INTO counter_closes_new (" + kept + ") SELECT " + kept + " FROM counter_closes");
    conn_->exec("DROP TABLE counter_closes");
    conn_->exec("ALTER TABLE counter_closes_new RENAME TO counter_closes");
}

} // namespace brewnest
