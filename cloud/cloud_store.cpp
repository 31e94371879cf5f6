#include "cloud_store.h"

#include <sqlite3.h>

#include <algorithm>

namespace brewnest::cloud {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_BATCH = 512;
constexpr int READ_CONNECTIONS = 8;

fs::path database_file(const fs::path &data_dir)
{
    return data_dir / "cloud.db";
}

// Password hashes and sales live here: the folder and the files are the service user's only.
void keep_private(const fs::path &data_dir)
{
    fs::create_directories(data_dir);
    fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace);
    for (const char *suffix : { "", "-wal", "-shm" }) {
        const fs::path file = database_file(data_dir).string() + suffix;
        std::error_code missing;
        fs::permissions(
            file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, missing);
    }
}

SQLite::Database open_writer(const fs::path &data_dir)
{
    // SQLite's memory statistics take one process-wide lock on every allocation, which the
    // request threads' reads and the committer would otherwise queue on. Only possible before
    // SQLite's first use; later it changes nothing.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    keep_private(data_dir);
    SQLite::Database db(database_file(data_dir).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // SQLite gives the journal files the mode of the database file.
    keep_private(data_dir);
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
CREATE TABLE IF NOT EXISTS login_failures (
    key TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failure INTEGER NOT NULL,
    locked_until INTEGER NOT NULL
);
)sql";

} // namespace

CloudStore::CloudStore(const std::filesystem::path &data_dir)
    : photo_dir_(data_dir / "photos")
    , writer_(open_writer(data_dir))
{
    fs::create_directories(photo_dir_);
    fs::permissions(photo_dir_, fs::perms::owner_all, fs::perm_options::replace);
    {
        SQLite::Transaction tx(writer_, SQLite::TransactionBehavior::IMMEDIATE);
        writer_.exec(SCHEMA);
        tx.commit();
    }
    for (int i = 0; i < READ_CONNECTIONS; ++i) {
        readers_.push_back(
            std::make_unique<SQLite::Database>(database_file(data_dir).string(), SQLite::OPEN_READONLY));
        readers_.back()->setBusyTimeout(5000);
        free_readers_.push_back(readers_.back().get());
    }
    committer_ = std::thread([this] { commit_batches(); });
}

CloudStore::~CloudStore()
{
    {
        std::lock_guard<std::mutex> guard(queue_mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    committer_.join();
}

CloudStore::Reader::Reader(CloudStore &store)
    : store_(store)
{
    std::unique_lock<std::mutex> lock(store_.readers_mutex_);
    store_.reader_free_.wait(lock, [this] { return !store_.free_readers_.empty(); });
    db_ = store_.free_readers_.back();
    store_.free_readers_.pop_back();
}

CloudStore::Reader::~Reader()
{
    {
        std::lock_guard<std::mutex> guard(store_.readers_mutex_);
        store_.free_readers_.push_back(db_);
    }
    store_.reader_free_.notify_one();
}

void CloudStore::submit(std::function<void(SQLite::Database &)> run)
{
    Job job { std::move(run), nullptr, false };
    std::unique_lock<std::mutex> lock(queue_mutex_);
    queue_.push_back(&job);
    queued_.notify_one();
    committed_.wait(lock, [&job] { return job.done; });
    if (job.error)
        std::rethrow_exception(job.error);
}

void CloudStore::commit_batches()
{
    std::unique_lock<std::mutex> lock(queue_mutex_);
    while (true) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        // Everything that queued up while the last commit was on its way to disk goes together.
        const std::size_t count = std::min(queue_.size(), MAX_BATCH);
        std::vector<Job *> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        lock.unlock();
        commit(batch);

        lock.lock();
        for (Job *job : batch)
            job->done = true;
        committed_.notify_all();
    }
}

void CloudStore::commit(const std::vector<Job *> &batch)
{
    try {
        writer_.exec("BEGIN IMMEDIATE");
        for (Job *job : batch) {
            writer_.exec("SAVEPOINT job");
            try {
                job->run(writer_);
            } catch (...) {
                job->error = std::current_exception();
                writer_.exec("ROLLBACK TO job");
            }
            writer_.exec("RELEASE job");
        }
        writer_.exec("COMMIT");
    } catch (...) {
        // Nothing of the batch is kept, so every write of it fails.
        const std::exception_ptr error = std::current_exception();
        for (Job *job : batch)
            if (!job->error)
                job->error = error;
        try {
            writer_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

} // namespace brewnest::cloud
