/*
 * Covers opening a LocalDB on new, current, older and unusable files, and then its settings store.
 * The upgrade tests first write an older layout with a plain SQLite connection, inside a block
 * that closes it, then construct LocalDB on the same path and check what became of the tables and
 * rows. Checks go through the connection from db_conn and SQLite's own catalogue, so they see the
 * file's real content and not just what LocalDB reports. The snapshot helper turns a whole
 * database into one string, which makes "nothing changed" a single comparison.
 */
#include "db/local_db.h"
#include "db_conn.h"

#include "temp_dir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::TempDir;

namespace {

std::vector<std::string> column_names(SQLite::Database &conn, const std::string &table)
{
    std::vector<std::string> names;
    SQLite::Statement info(conn, "PRAGMA table_info(" + table + ")");
    while (info.executeStep())
        names.push_back(info.getColumn("name").getString());
    return names;
}

// Serves tables and indexes alike, as sqlite_master lists both. An object that does not exist
// gives an empty string, which is how the index check below tells a missing index.
std::string table_sql(SQLite::Database &conn, const std::string &name)
{
    SQLite::Statement query(conn, "SELECT sql FROM sqlite_master WHERE name = ?");
    query.bind(1, name);
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

// Every schema object and every row of every table, as one text.
std::string snapshot(SQLite::Database &conn)
{
    // SQLite raises schema_version with each schema change. Including it exposes a table that was
    // dropped and created again with the very same text, which the object list alone would not
    // show.
    std::string out
        = "schema_version=" + std::to_string(conn.execAndGet("PRAGMA schema_version").getInt()) + "\n";
    std::vector<std::string> tables;
    // The fixed sort order keeps the text independent of the order in which objects were created.
    SQLite::Statement objects(
        conn, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    while (objects.executeStep()) {
        out += objects.getColumn(0).getString() + "|" + objects.getColumn(1).getString() + "|"
            + objects.getColumn(3).getString() + "\n";
        if (objects.getColumn(0).getString() == "table")
            tables.push_back(objects.getColumn(1).getString());
    }
    for (const auto &table : tables) {
        // Sorting by rowid gives the rows a stable order, so two snapshots of equal data are equal
        // strings. It needs tables that have a rowid.
        SQLite::Statement rows(conn, "SELECT * FROM " + table + " ORDER BY rowid");
        while (rows.executeStep()) {
            out += table + ":";
            // NULL gets its own mark, so a column that changes between NULL and empty text changes
            // the snapshot.
            for (int i = 0; i < rows.getColumnCount(); ++i)
                out += (rows.getColumn(i).isNull() ? std::string("<null>") : rows.getColumn(i).getString())
                    + ",";
            out += "\n";
        }
    }
    return out;
}

// Every table the schema defines (the nine of the data model).
const std::vector<std::string> TABLES
    = { "bill_items", "bills", "categories", "close_queue", "counter_closes", "day_expenses", "items",
          "receipt_settings_queue", "settings", "sync_queue", "void_queue" };

// In table order. A new file and a rebuilt old one are both compared with this list, so the two
// ways of getting the table must end in the same layout.
const std::vector<std::string> COUNTER_CLOSES_COLUMNS = { "id", "biz_date", "cashier", "petty_cash",
    "sales_cash", "sales_upi", "sales_total", "complimentary_value", "expenses_total", "counted_cash",
    "expected_cash", "shortage", "eod_petty_cash", "owner_amount", "notes", "cash_denoms", "closed_at" };

// Names no complimentary_value, notes or cash_denoms, so the insert works just when those columns
// have a default or accept NULL. A broken uniqueness rule surfaces as the SQLite::Exception thrown
// by exec.
void insert_close(
    SQLite::Database &conn, const std::string &id, const std::string &day, const std::string &cashier)
{
    SQLite::Statement insert(conn,
        "INSERT INTO counter_closes (id, biz_date, cashier, petty_cash, sales_cash, "
        "sales_upi, sales_total, expenses_total, counted_cash, expected_cash, shortage, "
        "eod_petty_cash, owner_amount, closed_at) "
        "VALUES (?, ?, ?, '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'now')");
    insert.bind(1, id);
    insert.bind(2, day);
    insert.bind(3, cashier);
    insert.exec();
}

} // namespace

TEST(LocalDbOpen, NewFileGetsEveryTableAndTheIndexInNewFolders)
{
    TempDir dir;
    // The folders a and b do not exist yet; the constructor has to create them, because SQLite
    // creates a file but no folders.
    const std::string path = dir.file("a/b/brewnest.db");
    LocalDB db(path);
    EXPECT_EQ(db.path(), path);

    std::vector<std::string> tables;
    SQLite::Statement query(
        brewnest::testing::db_conn(db), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (query.executeStep())
        tables.push_back(query.getColumn(0).getString());
    // The query sorts by name and TABLES is written in name order. The comparison is exact, so an
    // extra table fails it just as a missing one does.
    EXPECT_EQ(tables, TABLES);
    EXPECT_NE(table_sql(brewnest::testing::db_conn(db), "ux_counter_closes_day_cashier"), "");
    EXPECT_EQ(column_names(brewnest::testing::db_conn(db), "counter_closes"), COUNTER_CLOSES_COLUMNS);
    EXPECT_EQ(column_names(brewnest::testing::db_conn(db), "items"),
        (std::vector<std::string> { "id", "category_id", "name", "price", "item_code", "is_active",
            "image_path", "shortcut_key", "gst_rate" }));
    // Enforcement is a property of the connection and is not stored in the file, so this has to be
    // asked on LocalDB's own connection. 0 means off: a row may refer to a parent that is not
    // there.
    EXPECT_EQ(brewnest::testing::db_conn(db).execAndGet("PRAGMA foreign_keys").getInt(), 0);
}

TEST(LocalDbOpen, ReopeningACurrentFileChangesNothing)
{
    TempDir dir;
    const std::string path = dir.file("brewnest.db");
    std::string before;
    {
        LocalDB db(path);
        // Rows go into three tables before the snapshot, so the comparison covers stored data as
        // well as the schema.
        db.set_setting("shop_name", "Chai Point");
        insert_close(brewnest::testing::db_conn(db), "c1", "2024-05-01", "ravi");
        brewnest::testing::db_conn(db).exec(
            "INSERT INTO items (id, name, price, gst_rate) VALUES ('i1', 'SMALL TEA', '12', '5')");
        before = snapshot(brewnest::testing::db_conn(db));
    }
    LocalDB again(path);
    // The snapshot contains schema_version, so an upgrade step that runs again on a current file
    // fails here even if the tables end up looking the same.
    EXPECT_EQ(snapshot(brewnest::testing::db_conn(again)), before);
}

TEST(LocalDbOpen, OldItemsTableGainsTheMissingColumnsWithNulls)
{
    TempDir dir;
    const std::string path = dir.file("old.db");
    {
        // OPEN_CREATE is needed because the file does not exist yet. The block ends before LocalDB
        // opens the path, so the old connection no longer holds the file.
        SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // This items table has no shortcut_key and no gst_rate. The bills table below lacks
        // status, voided_at, created_by, receipt_template and corrected_at, and bill_items lacks
        // gst_rate.
        old.exec(
            "CREATE TABLE items (id TEXT PRIMARY KEY, category_id TEXT, name TEXT NOT NULL, "
            "price TEXT NOT NULL, item_code TEXT, is_active INTEGER NOT NULL DEFAULT 1, image_path TEXT)");
        old.exec("INSERT INTO items (id, name, price, item_code) VALUES ('i1', 'SMALL TEA', '12', '1'), "
                 "('i2', 'LASSI', '20', NULL)");
        old.exec("CREATE TABLE bills (id TEXT PRIMARY KEY, local_id TEXT UNIQUE NOT NULL, bill_number TEXT "
                 "NOT NULL, "
                 "total TEXT NOT NULL, discount TEXT NOT NULL DEFAULT '0', tax TEXT NOT NULL DEFAULT '0', "
                 "payment_mode TEXT NOT NULL, created_at TEXT NOT NULL, synced INTEGER NOT NULL DEFAULT 0)");
        old.exec("INSERT INTO bills (id, local_id, bill_number, total, payment_mode, created_at) "
                 "VALUES ('b1', 'l1', 'T-0001', '24.00', 'cash', '2024-05-01T10:00:00+00:00')");
        old.exec("CREATE TABLE bill_items (id TEXT PRIMARY KEY, bill_id TEXT NOT NULL, item_id TEXT, "
                 "item_name TEXT NOT NULL, qty INTEGER NOT NULL, unit_price TEXT NOT NULL, subtotal TEXT NOT "
                 "NULL)");
        // No column list is given, so the seven values must match the seven old columns in order.
        old.exec("INSERT INTO bill_items VALUES ('l1', 'b1', 'i1', 'SMALL TEA', 2, '12', '24.00')");
    }
    LocalDB db(path);
    SQLite::Statement items(brewnest::testing::db_conn(db),
        "SELECT id, name, item_code, shortcut_key, gst_rate FROM items ORDER BY id");
    ASSERT_TRUE(items.executeStep());
    // A value that was there before the upgrade has to survive it; the columns added next to it
    // come out as NULL.
    EXPECT_EQ(items.getColumn("item_code").getString(), "1");
    EXPECT_TRUE(items.getColumn("shortcut_key").isNull());
    EXPECT_TRUE(items.getColumn("gst_rate").isNull());
    ASSERT_TRUE(items.executeStep());
    EXPECT_EQ(items.getColumn("name").getString(), "LASSI");
    EXPECT_TRUE(items.getColumn("shortcut_key").isNull());
    EXPECT_TRUE(items.getColumn("gst_rate").isNull());
    EXPECT_FALSE(items.executeStep());

    SQLite::Statement bill(brewnest::testing::db_conn(db),
        "SELECT status, voided_at, created_by, receipt_template, corrected_at FROM bills");
    ASSERT_TRUE(bill.executeStep());
    // Unlike the other added columns, status must not be NULL for old rows: a bill stored before
    // the column existed counts as active.
    EXPECT_EQ(bill.getColumn("status").getString(), "active");
    EXPECT_TRUE(bill.getColumn("voided_at").isNull());
    EXPECT_TRUE(bill.getColumn("created_by").isNull());
    // Sold before the GST terms were kept: the reports estimate them.
    EXPECT_TRUE(bill.getColumn("receipt_template").isNull());
    EXPECT_TRUE(bill.getColumn("corrected_at").isNull());
    EXPECT_TRUE(brewnest::testing::db_conn(db).execAndGet("SELECT gst_rate FROM bill_items").isNull());
}

// The old UNIQUE on biz_date permits one close a day, the new rule one per day and cashier. SQLite
// cannot drop such a constraint with ALTER TABLE, so the table has to be created anew and its rows
// copied over.
TEST(LocalDbOpen, OneClosePerDayTableIsRebuiltPerCashier)
{
    TempDir dir;
    const std::string path = dir.file("old.db");
    {
        SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The oldest form: no cashier, no cash_denoms, and a column that has since gone.
        old.exec(
            "CREATE TABLE counter_closes (id TEXT PRIMARY KEY, biz_date TEXT NOT NULL UNIQUE, "
            "petty_cash TEXT NOT NULL, sales_cash TEXT NOT NULL, sales_upi TEXT NOT NULL, "
            "sales_total TEXT NOT NULL, complimentary_value TEXT NOT NULL DEFAULT '0', "
            "expenses_total TEXT NOT NULL, counted_cash TEXT NOT NULL, expected_cash TEXT NOT NULL, "
            "shortage TEXT NOT NULL, eod_petty_cash TEXT NOT NULL, owner_amount TEXT NOT NULL, notes TEXT, "
            "closed_at TEXT NOT NULL, printed INTEGER)");
        // The figures fit together. For c1, 100 petty cash + 240.50 cash sales - 20 expenses =
        // 320.50 expected, and 320.50 - 100 kept for the next day = 220.50 for the owner. The last
        // value goes to printed, which the new table does not have.
        old.exec(
            "INSERT INTO counter_closes VALUES ('c1', '2024-05-01', '100', '240.50', '60', '300.50', '12', "
            "'20', '320.50', '320.50', '0', '100', '220.50', 'busy day', '2024-05-01T16:00:00+00:00', 1), "
            "('c2', '2024-05-02', '100', '10', '0', '10', '0', '0', '110', '110', '0', '100', '10', NULL, "
            "'2024-05-02T16:00:00+00:00', 0)");
    }
    LocalDB db(path);
    EXPECT_EQ(column_names(brewnest::testing::db_conn(db), "counter_closes"), COUNTER_CLOSES_COLUMNS);
    // Uniqueness is kept by a separate index, so the table's own definition must no longer contain
    // the word.
    EXPECT_EQ(table_sql(brewnest::testing::db_conn(db), "counter_closes").find("UNIQUE"), std::string::npos);

    SQLite::Statement rows(brewnest::testing::db_conn(db), "SELECT * FROM counter_closes ORDER BY id");
    ASSERT_TRUE(rows.executeStep());
    // Columns the old table lacked are filled with usable text instead of NULL: an empty cashier
    // and an empty JSON object.
    EXPECT_EQ(rows.getColumn("cashier").getString(), "");
    EXPECT_EQ(rows.getColumn("cash_denoms").getString(), "{}");
    EXPECT_EQ(rows.getColumn("sales_cash").getString(), "240.50");
    EXPECT_EQ(rows.getColumn("complimentary_value").getString(), "12");
    EXPECT_EQ(rows.getColumn("notes").getString(), "busy day");
    EXPECT_EQ(rows.getColumn("closed_at").getString(), "2024-05-01T16:00:00+00:00");
    ASSERT_TRUE(rows.executeStep());
    EXPECT_EQ(rows.getColumn("id").getString(), "c2");
    // NULL notes stay NULL; the copy must not turn them into empty text.
    EXPECT_TRUE(rows.getColumn("notes").isNull());
    EXPECT_FALSE(rows.executeStep());

    // The old row c1 has this date with an empty cashier, so ravi and meena are both new pairs and
    // go in. The second ravi on that date repeats a pair and is refused.
    insert_close(brewnest::testing::db_conn(db), "c3", "2024-05-01", "ravi");
    insert_close(brewnest::testing::db_conn(db), "c4", "2024-05-01", "meena");
    EXPECT_THROW(insert_close(brewnest::testing::db_conn(db), "c5", "2024-05-01", "ravi"), SQLite::Exception);
}

// A rebuild must happen entirely or not at all. If the exception left a half-copied table behind,
// the shop's earlier closes would be lost.
TEST(LocalDbOpen, FailedRebuildLeavesTheOldFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("old.db");
    std::string before;
    {
        SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Without owner_amount the copy into the NOT NULL column cannot succeed.
        old.exec("CREATE TABLE counter_closes (id TEXT PRIMARY KEY, biz_date TEXT NOT NULL UNIQUE, "
                 "petty_cash TEXT NOT NULL, sales_cash TEXT NOT NULL, sales_upi TEXT NOT NULL, "
                 "sales_total TEXT NOT NULL, expenses_total TEXT NOT NULL, counted_cash TEXT NOT NULL, "
                 "expected_cash TEXT NOT NULL, shortage TEXT NOT NULL, eod_petty_cash TEXT NOT NULL, "
                 "closed_at TEXT NOT NULL)");
        // A row is needed to provoke the failure: copying an empty table would never put a NULL
        // into the new column.
        old.exec(
            "INSERT INTO counter_closes VALUES ('c1', '2024-05-01', '0', '0', '0', '0', '0', '0', '0', '0', "
            "'0', 'then')");
        before = snapshot(old);
    }
    // The braces matter. With parentheses, LocalDB(path); as a statement would declare a variable
    // named path instead of opening the file.
    EXPECT_THROW(LocalDB { path }, SQLite::Exception);
    // Read-only, so the check itself cannot alter what it is checking. A leftover helper table or
    // a raised schema_version would show in the comparison.
    SQLite::Database after(path, SQLite::OPEN_READONLY);
    EXPECT_EQ(snapshot(after), before);
}

TEST(LocalDbOpen, UnusableFilesFailTheConstructor)
{
    TempDir dir;
    {
        // SQLite knows its files by their header, so a non-empty file of other bytes is refused,
        // while an empty one would pass as a new database. The block closes the stream, which puts
        // the bytes on disk before the open.
        std::ofstream garbage(dir.file("not-a-db.db"), std::ios::binary);
        garbage << std::string(4096, 'x');
    }
    EXPECT_THROW(LocalDB { dir.file("not-a-db.db") }, SQLite::Exception);

    {
        // An ordinary file stands where the path needs a folder, so the folders below it cannot be
        // created. That failure need not come from SQLite, hence the check for an exception of
        // whatever type.
        std::ofstream blocker(dir.file("file"));
    }
    EXPECT_ANY_THROW(LocalDB { dir.file("file/sub/brewnest.db") });
}

TEST(LocalDbSettings, StoredTextIsReturnedElseTheDefault)
{
    TempDir dir;
    LocalDB db(dir.file("brewnest.db"));
    EXPECT_EQ(db.get_setting("shop_id"), std::nullopt);
    EXPECT_EQ(db.get_setting("pos_role", "cashier"), "cashier");

    db.set_setting("gstin", "");
    // Empty text that was stored is a value: it comes back as such, and the caller's default is
    // not used. setting_or, tested below, behaves differently here.
    EXPECT_EQ(db.get_setting("gstin"), std::optional<std::string>(""));
    EXPECT_EQ(db.get_setting("gstin", "fallback"), "");

    db.set_setting("shop_name", "Demo Tea Shop");
    // The second write replaces the first, so the count must be 1. The new text also shows that
    // characters outside ASCII survive storage.
    db.set_setting("shop_name", "चाय Corner");
    EXPECT_EQ(db.get_setting("shop_name"), std::optional<std::string>("चाय Corner"));
    EXPECT_EQ(brewnest::testing::db_conn(db)
                  .execAndGet("SELECT COUNT(*) FROM settings WHERE key = 'shop_name'")
                  .getInt(),
        1);
}

TEST(LocalDbSettings, EmptyCountsAsMissingForTheSharedReaders)
{
    TempDir dir;
    LocalDB db(dir.file("brewnest.db"));
    EXPECT_EQ(db.setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE), "simple");
    db.set_setting(SETTING_RECEIPT_TEMPLATE, "");
    EXPECT_EQ(db.setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE), "simple");
    db.set_setting(SETTING_RECEIPT_TEMPLATE, "gst_igst");
    EXPECT_EQ(db.setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE), "gst_igst");

    EXPECT_EQ(shop_gst_rate_text(db), "5");
    // Nothing is stored yet, so both readers answer with the default of 5.
    EXPECT_EQ(shop_gst_rate(db), Decimal(5));
    // The text is shown and exported as stored; only the number falls back for text that is no rate.
    const struct {
        const char *stored;
        const char *text;
        Decimal rate;
    } cases[] = {
        { "", "5", Decimal(5) },
        { "12", "12", Decimal(12) },
        { "18.5", "18.5", Decimal::parse("18.5") },
        { "abc", "abc", Decimal(5) },
        { "NaN", "NaN", Decimal(5) },
        { "Infinity", "Infinity", Decimal(5) },
    };
    for (const auto &c : cases) {
        // For example, storing "abc" gives the text "abc" but the number 5. "NaN" and "Infinity"
        // are listed because number parsers may accept them, though neither can serve as a rate.
        db.set_setting(SETTING_GST_RATE, c.stored);
        EXPECT_EQ(shop_gst_rate_text(db), c.text) << '"' << c.stored << '"';
        EXPECT_EQ(shop_gst_rate(db), c.rate) << '"' << c.stored << '"';
    }
}

TEST(LocalDbSettings, WritesAreCommittedAtOnce)
{
    TempDir dir;
    const std::string path = dir.file("brewnest.db");
    LocalDB writer(path);
    writer.set_setting("printer_name", "TVS RP3160");
    // A second connection, opened while the writer is still open, sees committed data only. A
    // set_setting that left its transaction open would make this read miss the value.
    LocalDB reader(path);
    EXPECT_EQ(reader.get_setting("printer_name"), std::optional<std::string>("TVS RP3160"));
}
