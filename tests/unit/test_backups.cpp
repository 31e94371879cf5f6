// Backups of a live database: a consistent snapshot while the counter keeps billing, nothing
// half-written under a backup's name when the copy is killed, the kept set over a year, the
// second folder, and the restore.

#include "workflows/backups.h"

#include "core/errors.h"
#include "core/instant.h"
#include "db/local_db.h"
#include "db_conn.h"
#include "store_fixture.h"
#include "workflows/backup_rotation.h"
#include "workflows/backup_scheduler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace brewnest;
using brewnest::testing::cart_of;
using brewnest::testing::ManualClock;
using brewnest::testing::TempDir;

namespace fs = std::filesystem;

namespace {

// Bills with two lines and a queued upload each, written in one statement per table so a
// test gets a file of many pages quickly.
void fill_bills(LocalDB &db, int count)
{
    // One transaction spans the three inserts, so the bills, their lines and their queue rows are
    // committed together.
    auto tx = db.write_transaction();
    // The first SELECT yields 1 before the WHERE is tested: a count of 3 gives 1, 2, 3, and a
    // count of 0 still gives one row.
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(count) + ") ";
    brewnest::testing::db_conn(db).exec(numbers
        + "INSERT INTO bills (id, local_id, bill_number, total, payment_mode, created_at, created_by) "
          "SELECT 'b' || i, 'l' || i, printf('T-%04d', i), '44.00', 'cash', '2024-05-01T09:00:00+00:00', "
          "'ravi' FROM n");
    // The two-row subquery doubles each bill: bill b1 gets lines i1a and i1b. Each is 2 x 11.00 =
    // 22.00, which adds up to the bill's total of 44.00.
    brewnest::testing::db_conn(db).exec(numbers
        + "INSERT INTO bill_items (id, bill_id, item_name, qty, unit_price, subtotal) "
          "SELECT 'i' || i || x, 'b' || i, 'SMALL TEA', 2, '11.00', '22.00' FROM n, "
          "(SELECT 'a' AS x UNION ALL SELECT 'b')");
    // The queue row points at the bill's local_id, not its id. The random payload, 300 hex
    // characters per row, gives the file its bulk.
    brewnest::testing::db_conn(db).exec(numbers
        + "INSERT INTO sync_queue (id, bill_local_id, payload, created_at) "
          "SELECT 'q' || i, 'l' || i, hex(randomblob(150)), '2024-05-01T09:00:00+00:00' FROM n");
    tx.commit();
}

int count_of(SQLite::Database &conn, const char *sql)
{
    return conn.execAndGet(sql).getInt();
}

// EXPECT is used because gtest's ASSERT macros only work in functions returning void. If the file
// can't be opened the test is marked failed and the caller carries on with an empty array.
QByteArray file_bytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

QByteArray file_hash(const std::string &path)
{
    return QCryptographicHash::hash(file_bytes(path), QCryptographicHash::Sha256);
}

// Names come back as a set because directory order is unspecified. An exact comparison then also
// catches leftovers such as partial or -wal files. Subfolders are listed by name but not entered,
// and a missing folder throws.
std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

QDateTime shop_time(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), shop_time_zone());
}

} // namespace

// The seller thread bills through its own connection while the main thread copies. The copy is
// then checked for whole bills and for a bill count between what was saved before the copy began
// and what the live database holds at the end.
TEST(Backups, ACopyTakenWhileAnotherConnectionKeepsBillingIsOneWholeSnapshot)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    LocalDB db(path);
    fill_bills(db, 20000);

    std::atomic<bool> copying { true };
    std::atomic<int> saved_meanwhile { 0 };
    // A plain string is enough here: the seller writes it and the main thread reads it only after
    // join().
    std::string seller_error;
    std::thread seller([&] {
        // An exception leaving a thread function would terminate the whole test program, so it is
        // kept as text and checked after the join.
        try {
            LocalDB counter(path);
            while (copying) {
                counter.save_bill(
                    cart_of({ { "i-tea", "SMALL TEA", "12", 1 }, { std::nullopt, "SAMOSA", "18", 2 } }),
                    "cash", std::nullopt, std::nullopt, "ravi");
                // Counted only after save_bill returns, so each counted bill is already in the
                // database. The lower bound on the snapshot's bills relies on this.
                ++saved_meanwhile;
            }
        } catch (const std::exception &error) {
            seller_error = error.what();
        }
    });
    while (saved_meanwhile == 0)
        std::this_thread::yield();

    const std::string backup = dir.file("data/backups/snapshot.db");
    OnlineBackupOptions options;
    // Small steps, with a 1 ms sleep in each callback, stretch the copy so that many bills are
    // saved while it runs.
    options.pages_per_step = 16;
    int steps = 0;
    options.keep_going = [&] {
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    const int before = saved_meanwhile;
    copy_database_online(path, backup, options);
    const int during = saved_meanwhile - before;
    // The flag must be cleared before join(), because the seller loops until it sees it.
    copying = false;
    seller.join();

    EXPECT_EQ(seller_error, "");
    EXPECT_GT(steps, 50);
    EXPECT_GT(during, 5) << "billing went on while the copy ran";
    EXPECT_NO_THROW(check_database_file(backup));
    SQLite::Database copy(backup, SQLite::OPEN_READONLY);
    // In delete mode the copy is one self-contained file. In WAL mode, opening it could put -wal
    // and -shm files beside it, which the folder check at the end would report.
    EXPECT_EQ(copy.execAndGet("PRAGMA journal_mode").getString(), "delete");
    const int bills = count_of(copy, "SELECT count(*) FROM bills");
    // If 3 bills were saved before the copy began, the snapshot must hold at least 20003. It must
    // also hold fewer than the live database, as the seller went on billing past the snapshot.
    EXPECT_GE(bills, 20000 + before);
    EXPECT_LT(bills, count_of(brewnest::testing::db_conn(db), "SELECT count(*) FROM bills"));
    // Seeded bills and the seller's cart both have two lines, so any other number means a bill was
    // caught half-written.
    EXPECT_EQ(count_of(copy,
                  "SELECT count(*) FROM bills b WHERE (SELECT count(*) FROM bill_items l "
                  "WHERE l.bill_id = b.id) <> 2"),
        0);
    EXPECT_EQ(count_of(copy,
                  "SELECT count(*) FROM bills b WHERE NOT EXISTS (SELECT 1 FROM sync_queue q "
                  "WHERE q.bill_local_id = b.local_id)"),
        0);
    // The per-bill queries above can't see rows whose bill is absent. Comparing the totals catches
    // such orphaned lines and queue entries.
    EXPECT_EQ(count_of(copy, "SELECT count(*) FROM bill_items"), 2 * bills);
    EXPECT_EQ(count_of(copy, "SELECT count(*) FROM sync_queue"), bills);
    EXPECT_EQ(names_in(dir.file("data/backups")), std::set<std::string> { "snapshot.db" });
}

TEST(Backups, KillingABackupPartWayLeavesTheEarlierBackupsAndNoFileUnderABackupName)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    const std::string folder = dir.file("data/backups");
    LocalDB db(path);
    fill_bills(db, 3000);
    const BackupReport earlier = run_backup(path, { folder, {} }, shop_time(2024, 5, 1, 9, 0));
    const QByteArray earlier_hash = file_hash(folder + "/" + earlier.file_name);

    // The child is given the final name of a 21:00 backup, so it can't collide with the 09:00 one
    // taken above.
    const std::string cut_short = folder + "/" + backup_file_name("brewnest", shop_time(2024, 5, 1, 21, 0));
    QProcess child;
    child.start(
        QStringLiteral(TW_BACKUP_CHILD), { QString::fromStdString(path), QString::fromStdString(cut_short) });
    ASSERT_TRUE(child.waitForReadyRead(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Had the child already finished, the kill would prove nothing, so the test stops here instead
    // of passing by luck.
    ASSERT_EQ(child.state(), QProcess::Running) << "the copy must still be under way when it is killed";
    // kill() gives the child no chance to clean up, which is why the partial file is expected to
    // remain.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    EXPECT_EQ(list_backups(folder, "brewnest"), std::vector<std::string> { earlier.file_name });
    // The copy grows under the final name plus PARTIAL_SUFFIX. An interrupted one therefore never
    // appears under a name that list_backups returns.
    EXPECT_FALSE(fs::exists(cut_short));
    EXPECT_TRUE(fs::exists(cut_short + PARTIAL_SUFFIX));
    EXPECT_EQ(file_hash(folder + "/" + earlier.file_name), earlier_hash);
    EXPECT_NO_THROW(check_database_file(folder + "/" + earlier.file_name));

    // The next backup works beside the remains and clears them once they are an hour old.
    fs::last_write_time(cut_short + PARTIAL_SUFFIX, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The remains were back-dated two hours by the real file clock, not by the 2024 time passed in
    // here. The exact set below shows them gone and both backups kept.
    const BackupReport next = run_backup(path, { folder, {} }, shop_time(2024, 5, 2, 9, 0));
    EXPECT_EQ(names_in(folder), (std::set<std::string> { earlier.file_name, next.file_name }));
}

TEST(Backups, ACopyStoppedByTheClosingProgramLeavesNothingBehind)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    LocalDB db(path);
    fill_bills(db, 3000);
    // Small steps ask between pages; one step copies everything and the first ask comes
    // during the integrity check.
    for (const int pages_per_step : { 16, 1000000 }) {
        OnlineBackupOptions options;
        options.pages_per_step = pages_per_step;
        // Refuses at the very first ask, wherever in the copy that comes.
        options.keep_going = [] { return false; };
        EXPECT_THROW(
            copy_database_online(path, dir.file("data/backups/stopped.db"), options), std::runtime_error)
            << pages_per_step;
        // is_empty throws for a missing path, so this also requires that the folder itself was
        // created and stays.
        EXPECT_TRUE(fs::is_empty(dir.file("data/backups"))) << pages_per_step;
    }
}

TEST(Backups, RotationKeepsTheLastFourteenAndTheLastOfEachOfTwelveMonths)
{
    TempDir dir;
    const std::string folder = dir.path();
    // Each run writes its copy and then rotates; one-byte files stand in for the copies.
    auto back_up = [&](const QDateTime &at) {
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // rotation lists the folder.
        std::ofstream(folder + "/" + backup_file_name("brewnest", at)).put('x');
        rotate_backups(folder, "brewnest", at);
    };
    auto name = [](int year, int month, int day, int hour, int minute) {
        return backup_file_name("brewnest", shop_time(year, month, day, hour, minute));
    };
    // A start-up backup each morning; a counter close at night on the last day of each month.
    auto simulate = [&](const QDate &from, const QDate &to) {
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            back_up(QDateTime(day, QTime(9, 0), shop_time_zone()));
            // The night backup comes after that day's morning one, which makes it the last of its
            // month.
            if (day.day() == day.daysInMonth())
                back_up(QDateTime(day, QTime(22, 30), shop_time_zone()));
        }
    };
    auto mornings = [&](std::set<std::string> &into, const QDate &from, const QDate &to) {
        for (QDate day = from; day <= to; day = day.addDays(1))
            into.insert(name(day.year(), day.month(), day.day(), 9, 0));
    };

    simulate(QDate(2025, 1, 1), QDate(2025, 3, 5));
    std::set<std::string> expected { name(2025, 1, 31, 22, 30), name(2025, 2, 28, 22, 30) };
    // The newest fourteen are 8 mornings from 21 to 28 February, 5 in March and the 28 February
    // night backup. January's night backup survives only as the last of its month.
    mornings(expected, QDate(2025, 2, 21), QDate(2025, 3, 5));
    EXPECT_EQ(names_in(folder), expected);

    simulate(QDate(2025, 3, 6), QDate(2026, 2, 10));
    expected = { name(2026, 1, 31, 22, 30) };
    // Three mornings in January, ten in February and the 31 January night backup make fourteen.
    mornings(expected, QDate(2026, 1, 29), QDate(2026, 2, 10));
    // Adds February to December 2025, eleven month-ends outside the newest fourteen. January 2026
    // is the twelfth and is already among them, while January 2025 has dropped out.
    for (QDate month(2025, 2, 1); month < QDate(2026, 1, 1); month = month.addMonths(1))
        expected.insert(name(month.year(), month.month(), month.daysInMonth(), 22, 30));
    EXPECT_EQ(expected.size(), 14u + 11u);
    EXPECT_EQ(names_in(folder), expected);

    // Files that are not this database's backups are never touched.
    std::ofstream(folder + "/notes.txt") << "keep";
    // Its date is older than all the backups here, so it would be the first to go if rotation
    // ignored the name prefix.
    std::ofstream(folder + "/other-20240101-090000.db") << "keep";
    back_up(shop_time(2026, 2, 11, 9, 0));
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
    EXPECT_TRUE(fs::exists(folder + "/other-20240101-090000.db"));
}

TEST(Backups, TheSecondFolderGetsTheSameCopyWhenReachableAndANoteWhenNot)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    LocalDB db(path);
    fill_bills(db, 10);
    const std::string stick = dir.file("stick");
    // The folder must exist beforehand: a missing one counts as not reachable, as the second half
    // of this test shows.
    fs::create_directories(stick);
    db.set_setting(SETTING_BACKUP_FOLDER, stick);
    const BackupTargets targets = default_backup_targets(db);
    ASSERT_EQ(targets.folder, dir.file("data/backups"));

    const BackupReport both = run_backup(path, targets, shop_time(2024, 5, 1, 9, 0));
    EXPECT_EQ(both.places, (std::vector<std::string> { targets.folder, stick }));
    EXPECT_TRUE(both.notes.empty());
    EXPECT_EQ(file_hash(stick + "/" + both.file_name), file_hash(targets.folder + "/" + both.file_name));
    EXPECT_EQ(names_in(stick), std::set<std::string> { both.file_name });

    fs::remove_all(stick); // the stick was pulled out
    // A missing second folder doesn't fail the run: the main copy is made and the problem is
    // reported as a note.
    const BackupReport local_only = run_backup(path, targets, shop_time(2024, 5, 2, 9, 0));
    EXPECT_EQ(local_only.places, std::vector<std::string> { targets.folder });
    ASSERT_EQ(local_only.notes.size(), 1u);
    EXPECT_NE(backup_status_line(local_only).find("not reachable"), std::string::npos);

    record_last_backup(db, local_only);
    const auto status = last_backup(db);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->file_name, local_only.file_name);
    EXPECT_EQ(status->taken_at, local_only.taken_at);
    EXPECT_EQ(status->bytes, local_only.bytes);
    EXPECT_EQ(status->places, local_only.places);
}

TEST(Backups, OneBackupIsDuePerBusinessDate)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    const std::string folder = dir.file("data/backups");
    {
        LocalDB db(path);
    }
    // 23:30 and 00:15 in Asia/Kolkata fall on two business dates.
    EXPECT_TRUE(backup_due(path, folder, shop_time(2024, 5, 1, 23, 30)));
    run_backup(path, { folder, {} }, shop_time(2024, 5, 1, 8, 0));
    EXPECT_FALSE(backup_due(path, folder, shop_time(2024, 5, 1, 23, 30)));
    // 00:15 on 2 May in the shop is still 18:45 on 1 May in UTC, so a UTC date would wrongly find
    // the day already covered.
    EXPECT_TRUE(backup_due(path, folder, shop_time(2024, 5, 2, 0, 15)));
}

TEST(Backups, RestorePutsTheBackupBackAndKeepsTheReplacedFile)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    const std::string folder = dir.file("data/backups");
    const QDateTime now = shop_time(2024, 5, 1, 12, 0);
    // Held by pointer so the test can close the database midway, between the refused restore and
    // the accepted one.
    auto open = std::make_unique<LocalDB>(path);
    fill_bills(*open, 5);
    const BackupReport backup = run_backup(path, { folder, {} }, now);
    // This sixth bill is missing from the backup, so a count of 5 or 6 tells the restored file
    // from the replaced one.
    open->save_bill(cart_of({ { std::nullopt, "LASSI", "20", 1 } }), "upi");
    const std::string backup_path = folder + "/" + backup.file_name;

    try {
        restore_backup(backup_path, path, now);
        ADD_FAILURE() << "restored while the database was open";
    } catch (const UserError &error) {
        EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
    }
    EXPECT_EQ(count_of(brewnest::testing::db_conn(*open), "SELECT count(*) FROM bills"), 6);
    open.reset();

    const auto kept = restore_backup(backup_path, path, now);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "brewnest.db.before-restore-20240501-120000");
    EXPECT_EQ(count_of(brewnest::testing::db_conn(LocalDB(path)), "SELECT count(*) FROM bills"), 5);
    EXPECT_EQ(count_of(brewnest::testing::db_conn(LocalDB(dir.file("data/" + *kept))),
                  "SELECT count(*) FROM bills"),
        6);
    // SQLite pairs a -wal file with a database by name, so one left from the replaced file must
    // not sit beside the restored one.
    EXPECT_FALSE(fs::exists(path + "-wal"));

    // A new PC: nothing to keep aside.
    const std::string fresh = dir.file("new-pc/data/brewnest.db");
    // The target's folders don't exist yet either, so the restore has to create them.
    EXPECT_EQ(restore_backup(backup_path, fresh, now), std::nullopt);
    EXPECT_EQ(count_of(brewnest::testing::db_conn(LocalDB(fresh)), "SELECT count(*) FROM bills"), 5);
}

TEST(Backups, RestoreRefusesABackupThatIsNotASoundStoreFileAndChangesNothing)
{
    TempDir dir;
    const std::string path = dir.file("data/brewnest.db");
    {
        LocalDB db(path);
        fill_bills(db, 3000);
    }
    const std::string good = dir.file("good.db");
    copy_database_online(path, good);
    const QByteArray whole = file_bytes(good);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The damaged case overwrites bytes 40960 to 45055 and keeps the file's length and header, so
    // neither a size nor a header check would notice it.
    const Case cases[] = {
        { "cut in half", whole.left(whole.size() / 2) },
        { "page damaged", whole.left(40960) + QByteArray(4096, '\x5a') + whole.mid(45056) },
        { "not a database", QByteArray("bill T-0001 44.00\n") },
    };
    {
        // A sound SQLite file with the wrong tables: an integrity check alone would accept it.
        SQLite::Database other(dir.file("other.db"), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE notes (text TEXT)");
    }
    const QByteArray before = file_hash(path);
    for (const auto &c : cases) {
        const std::string bad = dir.file(std::string("bad-") + c.name);
        QFile file(QString::fromStdString(bad));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_THROW(restore_backup(bad, path, QDateTime::currentDateTimeUtc()), UserError) << c.name;
    }
    EXPECT_THROW(restore_backup(dir.file("other.db"), path, QDateTime::currentDateTimeUtc()), UserError);
    EXPECT_EQ(file_hash(path), before);
    // The bad files lie one level up, so anything extra here would be a set-aside or partial file
    // from a refused restore.
    EXPECT_EQ(names_in(dir.file("data")), std::set<std::string> { "brewnest.db" });
}

TEST(BackupScheduler, BacksUpOncePerBusinessDateAtStartUpAndAfterEveryClose)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    // The application supplies the event loop that QSignalSpy::wait() needs.
    static int argc = 1;
    static char name[] = "test_backups";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    TempDir dir;
    const std::string folder = dir.file("data/backups");
    // 04:00 UTC is 09:30 in the shop's time zone, hence 093000 in the first file name.
    ManualClock clock("2024-05-01T04:00:00Z");
    LocalDB db(dir.file("data/brewnest.db"), &clock);
    db.set_setting(SETTING_BACKUP_FOLDER, dir.file("unplugged-stick"));
    BackupScheduler scheduler(db);
    QSignalSpy finished(&scheduler, &BackupScheduler::finished);
    QSignalSpy status(&scheduler, &BackupScheduler::status);

    scheduler.back_up_at_start_up();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(status.count(), 1);
    // takeFirst() also empties the spy, so the later counts start again from zero.
    EXPECT_EQ(status.takeFirst().at(0).toString().toStdString(),
        "Backup saved: brewnest-20240501-093000.db; backup folder " + dir.file("unplugged-stick")
            + " not reachable");
    ASSERT_TRUE(last_backup(db));
    EXPECT_EQ(last_backup(db)->file_name, "brewnest-20240501-093000.db");

    clock.advance_ms(60000);
    scheduler.back_up_at_start_up();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(status.count(), 0) << "today's backup exists";

    // Two closes in quick succession: the second waits for the first copy and runs after it.
    scheduler.back_up_now();
    scheduler.back_up_now();
    // The clock moves after both requests, yet the names are 093100 and 093200: the first took its
    // time when requested, the second when it began.
    clock.advance_ms(60000);
    ASSERT_TRUE(finished.wait(10000));
    // Two start-up calls and two closes make four signals. Both closes may have finished during
    // the wait above, and another wait would then time out.
    if (finished.count() < 4) {
        ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_EQ(list_backups(folder, "brewnest"),
        (std::vector<std::string> {
            "brewnest-20240501-093000.db", "brewnest-20240501-093100.db", "brewnest-20240501-093200.db" }));
    EXPECT_EQ(last_backup(db)->file_name, "brewnest-20240501-093200.db");

    // A folder that cannot take the copy is a status line, nothing more.
    fs::remove_all(folder);
    std::ofstream(folder) << "a file where the folder should be";
    scheduler.back_up_now();
    ASSERT_TRUE(finished.wait(10000));
    // Two lines from the closes and one for this failure; the start-up line was taken out earlier.
    ASSERT_EQ(status.count(), 3);
    EXPECT_EQ(status.last().at(0).toString().left(15), QStringLiteral("Backup failed: "));
}
