#include "cloud_store.h"

namespace brewnest::cloud {

namespace {

SQLite::Database open_database(const std::filesystem::path &data_dir)
{
    std::filesystem::create_directories(data_dir);
    SQLite::Database db((data_dir / "cloud.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.setBusyTimeout(5000);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=FULL");
    return db;
}

// Amounts are decimal text; instants are ISO 8601 UTC text, bills also carry epoch seconds
// so that period queries can compare numbers.
constexpr const char *SCHEMA = R"sql(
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
)sql";

} // namespace

CloudStore::CloudStore(const std::filesystem::path &data_dir)
    : photo_dir_(data_dir / "photos")
    , db_(open_database(data_dir))
{
    std::filesystem::create_directories(photo_dir_);
    create_schema();
}

void CloudStore::create_schema()
{
    SQLite::Transaction tx(db_, SQLite::TransactionBehavior::IMMEDIATE);
    db_.exec(SCHEMA);
    tx.commit();
}

} // namespace brewnest::cloud
