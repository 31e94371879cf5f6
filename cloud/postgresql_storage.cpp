/*
 * Runs the service's SQL on PostgreSQL through libpqxx, behind the Database and Storage
 * interfaces. Statements arrive with `?` markers and separate values; they are renumbered, sent
 * with the values as text, and the answer is copied into Rows, so no libpqxx type reaches the
 * caller. Transactions are opened by the caller with the BEGIN texts the storage hands out; until
 * then each statement commits on its own, and a key lock would be released at once. The storage
 * keeps only the URL and the migration list, and every database it opens is a connection of its
 * own.
 */
#include "database.h"

#include <pqxx/pqxx>

namespace brewnest::cloud {

namespace {

// The same tables as on SQLite. Text compares byte by byte ("C") as SQLite's does, so that
// lists come in the same order; epoch seconds need 64 bits.
constexpr const char *SCHEMA_1 = R"sql(
CREATE TABLE shops (
    id TEXT COLLATE "C" PRIMARY KEY,
    name TEXT COLLATE "C" NOT NULL,
    timezone TEXT COLLATE "C" NOT NULL,
    owner_group TEXT COLLATE "C" NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT COLLATE "C" NOT NULL
);
CREATE TABLE staff (
    id TEXT COLLATE "C" PRIMARY KEY,
    shop_id TEXT COLLATE "C" NOT NULL,
    username TEXT COLLATE "C" NOT NULL,
    password_hash TEXT NOT NULL,
    role TEXT COLLATE "C" NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT COLLATE "C" NOT NULL,
    UNIQUE (shop_id, username)
);
CREATE INDEX staff_by_username ON staff (username);
CREATE TABLE tokens (
    token_hash TEXT COLLATE "C" PRIMARY KEY,
    staff_id TEXT COLLATE "C" NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE TABLE receipt_settings (
    shop_id TEXT COLLATE "C" PRIMARY KEY,
    receipt_template TEXT COLLATE "C" NOT NULL,
    address TEXT,
    receipt_phone TEXT,
    gstin TEXT,
    gst_rate TEXT NOT NULL
);
CREATE TABLE categories (
    shop_id TEXT COLLATE "C" NOT NULL,
    id TEXT COLLATE "C" NOT NULL,
    name TEXT COLLATE "C" NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (shop_id, id)
);
CREATE TABLE items (
    shop_id TEXT COLLATE "C" NOT NULL,
    id TEXT COLLATE "C" NOT NULL,
    category_id TEXT COLLATE "C",
    name TEXT COLLATE "C" NOT NULL,
    price TEXT NOT NULL,
    photo_file TEXT,
    photo_type TEXT,
    created_at TEXT COLLATE "C" NOT NULL,
    PRIMARY KEY (shop_id, id)
);
CREATE TABLE bills (
    shop_id TEXT COLLATE "C" NOT NULL,
    local_id TEXT COLLATE "C" NOT NULL,
    bill_number TEXT COLLATE "C" NOT NULL,
    total TEXT NOT NULL,
    discount TEXT NOT NULL,
    tax TEXT NOT NULL,
    payment_mode TEXT COLLATE "C" NOT NULL,
    created_at TEXT COLLATE "C" NOT NULL,
    created_epoch BIGINT NOT NULL,
    list_total TEXT,
    created_by TEXT COLLATE "C" NOT NULL,
    received_at TEXT COLLATE "C" NOT NULL,
    status TEXT COLLATE "C" NOT NULL DEFAULT 'active',
    voided_at TEXT COLLATE "C",
    void_reason TEXT,
    voided_by TEXT COLLATE "C",
    voided_by_role TEXT COLLATE "C",
    PRIMARY KEY (shop_id, local_id)
);
CREATE INDEX bills_by_time ON bills (shop_id, created_epoch);
CREATE TABLE bill_lines (
    shop_id TEXT COLLATE "C" NOT NULL,
    local_id TEXT COLLATE "C" NOT NULL,
    position INTEGER NOT NULL,
    item_id TEXT COLLATE "C",
    item_name TEXT COLLATE "C" NOT NULL,
    qty BIGINT NOT NULL,
    unit_price TEXT NOT NULL,
    subtotal TEXT NOT NULL,
    PRIMARY KEY (shop_id, local_id, position)
);
CREATE TABLE pending_voids (
    shop_id TEXT COLLATE "C" NOT NULL,
    local_id TEXT COLLATE "C" NOT NULL,
    reason TEXT NOT NULL,
    voided_by TEXT COLLATE "C" NOT NULL,
    voided_by_role TEXT COLLATE "C" NOT NULL,
    voided_at TEXT COLLATE "C" NOT NULL,
    PRIMARY KEY (shop_id, local_id)
);
CREATE TABLE counter_closes (
    shop_id TEXT COLLATE "C" NOT NULL,
    biz_date TEXT COLLATE "C" NOT NULL,
    cashier TEXT COLLATE "C" NOT NULL,
    counted_cash TEXT NOT NULL,
    petty_cash TEXT NOT NULL,
    eod_petty_cash TEXT NOT NULL,
    notes TEXT NOT NULL,
    expenses TEXT NOT NULL,
    closed_at TEXT COLLATE "C" NOT NULL,
    PRIMARY KEY (shop_id, biz_date, cashier)
);
CREATE TABLE login_failures (
    key TEXT COLLATE "C" PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failure BIGINT NOT NULL,
    locked_until BIGINT NOT NULL
);
)sql";

// The counter a bill was sold at, as the counter sent it; none from a one-counter shop.
constexpr const char *SCHEMA_2 = R"sql(ALTER TABLE bills ADD COLUMN counter_code TEXT COLLATE "C")sql";

// Moved on by every change to the shop's menu answer; counters compare it with the one they applied.
constexpr const char *SCHEMA_3
    = R"sql(ALTER TABLE shops ADD COLUMN menu_version BIGINT NOT NULL DEFAULT 1)sql";

// The shop's UPI ID and payee for the payment code on receipts, and whether every bill prints it.
constexpr const char *SCHEMA_4 = R"sql(
ALTER TABLE receipt_settings ADD COLUMN upi_vpa TEXT COLLATE "C";
ALTER TABLE receipt_settings ADD COLUMN upi_payee_name TEXT;
ALTER TABLE receipt_settings ADD COLUMN upi_qr_every_bill INTEGER NOT NULL DEFAULT 0;
)sql";

// Order matters: the later entries alter tables that SCHEMA_1 creates. None of the statements says
// IF NOT EXISTS, so a step run twice fails on the table or column already there. For the same
// reason an edit to SCHEMA_1 cannot reach a database that has its tables; a new column needs a new
// entry at the end.
const std::vector<const char *> MIGRATIONS = { SCHEMA_1, SCHEMA_2, SCHEMA_3, SCHEMA_4 };

// `?` outside quoted text becomes $1, $2 ... as libpq numbers its parameters.
std::string numbered_parameters(const std::string &sql)
{
    // For example, `a = ? AND b = '?' AND c = ?` becomes `a = $1 AND b = '?' AND c = $2`. Every
    // unquoted `?` counts as a parameter, so PostgreSQL operators spelled with `?` cannot be used
    // in these statements.
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 0;
    // Holds the quote character that opened the text being copied, or 0 outside quotes. A doubled
    // quote, as in 'it''s', closes and at once reopens the text, which leaves the state right
    // without a special case.
    char quote = 0;
    for (const char c : sql) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$' + std::to_string(++next);
            continue;
        }
        out += c;
    }
    return out;
}

// One connection with its session. Members are built in declaration order and destroyed in
// reverse, so the session, which works on the connection, starts after it and ends before it.
class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(const std::string &url)
        : connection_(url)
        , session_(connection_)
    {
    }

    // Takes a single statement, as libpq allows no more when parameters are passed; scripts of
    // several go through exec(). The values must come in the order of the `?` markers.
    Rows run(const std::string &sql, const std::vector<SqlValue> &values) override
    {
        std::vector<std::string> texts;
        // The reserve is required, not just faster: `parameters` keeps pointers into these
        // strings, and a growing vector would move them and leave the pointers dangling. Each
        // value adds exactly one text, NULL included, so the reserved size is never exceeded.
        texts.reserve(values.size());
        std::vector<const char *> parameters;
        for (const SqlValue &value : values) {
            if (const auto *number = std::get_if<long long>(&value))
                texts.push_back(std::to_string(*number));
            else if (const auto *text = std::get_if<std::string>(&value))
                texts.push_back(*text);
            else
                texts.emplace_back();
            // A null pointer is SQL NULL, while an empty string stays an empty text. The
            // placeholder text added for NULL keeps texts.back() in step with the value.
            parameters.push_back(
                std::holds_alternative<std::monostate>(value) ? nullptr : texts.back().c_str());
        }
        // The values carry no types of their own; the server reads each text as the type its place
        // in the statement asks for, so "42" serves a BIGINT column.
        const pqxx::result result
            = session_.exec_params(numbered_parameters(sql), pqxx::prepare::make_dynamic_params(parameters));
        std::vector<std::string> names;
        for (pqxx::row::size_type i = 0; i < result.columns(); ++i)
            names.emplace_back(result.column_name(i));
        std::vector<std::vector<std::optional<std::string>>> rows;
        rows.reserve(result.size());
        // Copies every field out of the result, keeping NULL apart from empty text, so that Rows
        // stays usable after the result is gone.
        for (const pqxx::row &r : result) {
            std::vector<std::optional<std::string>> row;
            for (const pqxx::field &f : r)
                row.push_back(f.is_null() ? std::nullopt : std::optional<std::string>(f.c_str()));
            rows.push_back(std::move(row));
        }
        return Rows(std::move(names), std::move(rows), static_cast<int>(result.affected_rows()));
    }

    // Without parameters a text may hold several statements separated by semicolons, as SCHEMA_1
    // and SCHEMA_4 do.
    void exec(const std::string &sql) override { session_.exec(sql); }
    void lock(const std::string &key) override
    {
        // Waits until no other transaction holds the key, then keeps it until this transaction
        // ends; there is no unlock call. The key is hashed to 64 bits, so two different keys that
        // happen to share a hash merely wait for each other.
        session_.exec_params("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", key);
    }

private:
    // Must stay declared before session_, which is constructed from it.
    pqxx::connection connection_;
    // Statements go out as they are; the store sends BEGIN and COMMIT itself.
    pqxx::nontransaction session_;
};

// Hands out connections and the PostgreSQL wording of what the store needs to begin its
// transactions.
class PostgresStorage : public Storage {
public:
    explicit PostgresStorage(std::string url)
        : url_(std::move(url))
    {
    }

    // Writer and reader are the same kind of connection; a reader is kept from writing only by the
    // READ ONLY in begin_read(). Connecting happens here, so an unreachable server shows up as an
    // exception from these calls.
    std::unique_ptr<Database> open_writer() override { return std::make_unique<PostgresDatabase>(url_); }
    std::unique_ptr<Database> open_reader() override { return std::make_unique<PostgresDatabase>(url_); }

    const std::vector<const char *> &migrations() const override { return MIGRATIONS; }

    // Read committed: a group's writes see the rows other instances committed meanwhile.
    const char *begin_write() const override { return "BEGIN"; }
    // One snapshot for all the statements of a read, as on SQLite.
    const char *begin_read() const override { return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"; }

private:
    std::string url_;
};

} // namespace

// Only stores the URL; no connection is made until a writer or reader is opened.
std::unique_ptr<Storage> postgresql_storage(const std::string &url)
{
    return std::make_unique<PostgresStorage>(url);
}

} // namespace brewnest::cloud
