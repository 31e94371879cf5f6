/*
 * Checks where the application keeps its database, receipts and assets, and how data from older
 * locations is brought there. A RunPlace says whether the program runs packaged or from a source
 * tree; from it and an environment follow the data root and then the database path.
 * resolve_data_locations joins these steps with the migration of portable data. Place and
 * environment are passed in as arguments, and the files are made in temporary folders, so the
 * user's own data is not involved.
 */
#include "workflows/data_paths.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brewnest {
namespace {

using testing::TempDir;

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Creates missing parent folders as well. Without a valid mtime the file keeps the time at which
// it was written.
void write_file(const QString &path, const QByteArray &bytes, const QDateTime &mtime = QDateTime())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The bytes must reach the file before its time is set, since a buffered write that followed
    // would change the modification time again.
    file.flush();
    if (mtime.isValid()) {
        ASSERT_TRUE(file.setFileTime(mtime, QFileDevice::FileModificationTime));
    }
}

// A file that is missing or cannot be opened reads as empty, so comparing with non-empty bytes
// also proves that the file exists.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts from an empty environment, not from that of the test process, so a variable is present
// only if it is listed. A QString() value makes a variable that is set but empty, which differs
// from leaving it out.
QProcessEnvironment env_with(std::initializer_list<std::pair<const char *, QString>> vars)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : vars)
        env.insert(QLatin1String(name), value);
    return env;
}

// The source root stays empty, as there is no checkout behind a packaged program.
RunPlace packaged_at(const QString &exe_dir)
{
    return RunPlace { true, exe_dir, QString() };
}

// A marker file beside the executable means a source tree, and its content is the path of the
// checkout. The line break at its end must be removed, or the source root would not match. Without
// the marker the place counts as packaged.
TEST(DataPaths, RunPlaceFollowsTheBuildTreeMarker)
{
    TempDir tmp;
    EXPECT_TRUE(detect_run_place(q(tmp.path())).packaged);
    write_file(q(tmp.file(SOURCE_TREE_MARKER)), "/src/checkout\n");
    const RunPlace place = detect_run_place(q(tmp.path()));
    EXPECT_FALSE(place.packaged);
    EXPECT_EQ(place.source_root, QStringLiteral("/src/checkout"));
    EXPECT_EQ(_app_root(place, QProcessEnvironment()), QStringLiteral("/src/checkout"));
}

// An empty LOCALAPPDATA is treated like a missing one, and both lead to AppData/Local below HOME.
TEST(DataPaths, PackagedRootUsesLocalAppDataOrHomeFallback)
{
    TempDir tmp;
    const QString home = q(tmp.file("home"));
    const QString local = q(tmp.file("local"));
    const RunPlace place = packaged_at(q(tmp.file("exe")));
    struct Case {
        const char *what;
        QProcessEnvironment env;
        QString root;
    } cases[] = {
        { "set", env_with({ { "HOME", home }, { "LOCALAPPDATA", local } }),
            local + QStringLiteral("/TilloWavePOS") },
        { "empty", env_with({ { "HOME", home }, { "LOCALAPPDATA", QString() } }),
            home + QStringLiteral("/AppData/Local/TilloWavePOS") },
        { "unset", env_with({ { "HOME", home } }), home + QStringLiteral("/AppData/Local/TilloWavePOS") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(_app_root(place, c.env), c.root) << c.what;
        // Working out the root must have no effect on the disk; neither folder was made by the
        // test.
        EXPECT_FALSE(QFileInfo::exists(c.root)) << c.what << ": the root is not created here";
    }
}

// The override is tried first because the second call creates root/data/brewnest.db, whose absence
// is checked after the first.
TEST(DataPaths, DbPathOverrideWinsAndEmptyCountsAsUnset)
{
    TempDir tmp;
    const QString root = q(tmp.file("root"));
    const QString exe = q(tmp.file("exe"));
    const QString legacy = exe + QStringLiteral("/brewnest_desktop/data/brewnest.db");
    write_file(legacy, "legacy");
    const RunPlace place = packaged_at(exe);

    const QString custom = q(tmp.file("elsewhere/pos.db"));
    // With an override the path is returned as given: no legacy file is copied and the folder for
    // the custom path is not created either.
    EXPECT_EQ(_resolve_db_path(root, place, env_with({ { "BREWNEST_DB_PATH", custom } })), custom);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/data/brewnest.db")))
        << "no legacy copy with an override";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(custom).absolutePath()));

    EXPECT_EQ(_resolve_db_path(root, place, env_with({ { "BREWNEST_DB_PATH", QString() } })),
        root + QStringLiteral("/data/brewnest.db"));
    EXPECT_EQ(read_all(root + QStringLiteral("/data/brewnest.db")), QByteArray("legacy"));
}

// Both files exist in these cases, and their modification times decide. The legacy file replaces
// the preferred one unless it is older.
TEST(DataPaths, LegacyCopyTakesTiesButNotOlderFiles)
{
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    struct Case {
        const char *what;
        // Subtracted from the stamp below, so -60 gives a legacy file 60 seconds newer than the
        // preferred one.
        int legacy_age_s; // seconds older than the preferred file
        QByteArray expected;
    } cases[] = { { "same time", 0, "legacy" }, { "older", 60, "current" }, { "newer", -60, "legacy" } };
    for (const Case &c : cases) {
        // A new folder for each case, since a copy made in one would decide the next.
        TempDir tmp;
        const QString root = q(tmp.file("root"));
        const QString exe = q(tmp.file("exe"));
        const QString preferred = root + QStringLiteral("/data/brewnest.db");
        write_file(preferred, "current", stamp);
        write_file(exe + QStringLiteral("/brewnest_desktop/data/brewnest.db"), "legacy",
            stamp.addSecs(-c.legacy_age_s));
        EXPECT_EQ(_resolve_db_path(root, packaged_at(exe), QProcessEnvironment()), preferred) << c.what;
        EXPECT_EQ(read_all(preferred), c.expected) << c.what;
        if (c.expected == "legacy") {
            // The copy takes over the time of the legacy file. In the "newer" case that is
            // 1700000060, not the moment of copying.
            EXPECT_EQ(QFileInfo(preferred).lastModified(), stamp.addSecs(-c.legacy_age_s)) << c.what;
        }
    }
}

// Two paths can lead to one file. By time alone this would be a tie, which the legacy file wins,
// and copying a file onto itself could destroy the only data there is.
TEST(DataPaths, LegacyThatIsThePreferredFileIsLeftAlone)
{
    TempDir tmp;
    const QString exe = q(tmp.file("exe"));
    const QString legacy = exe + QStringLiteral("/brewnest_desktop/data/brewnest.db");
    write_file(legacy, "only copy");
    // The data root reached through a link onto the legacy folder.
    const QString root = q(tmp.file("root"));
    // Through the link, root/data/brewnest.db and the legacy path are the same file under
    // different names, so comparing the path texts would not reveal it.
    ASSERT_TRUE(QFile::link(exe + QStringLiteral("/brewnest_desktop"), root));
    EXPECT_EQ(_resolve_db_path(root, packaged_at(exe), QProcessEnvironment()),
        root + QStringLiteral("/data/brewnest.db"));
    EXPECT_EQ(read_all(legacy), QByteArray("only copy"));

    // From the checkout the package folder is the data root itself.
    TempDir checkout;
    const RunPlace source { false, q(checkout.file("build")), q(checkout.path()) };
    const QString db = q(checkout.file("data/brewnest.db"));
    write_file(db, "mine");
    EXPECT_EQ(_resolve_db_path(q(checkout.path()), source, QProcessEnvironment()), db);
    EXPECT_EQ(read_all(db), QByteArray("mine"));
}

// Sets up a portable installation, with data and receipts side by side under one folder, and a new
// root that does not exist yet.
class Migration : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_root = q(tmp.file("portable"));
        // Matches what the packaged rule yields for a LOCALAPPDATA of "appdata", which the
        // start-up test below relies on.
        new_root = q(tmp.file("appdata/TilloWavePOS"));
        old_data = old_root + QStringLiteral("/data");
    }

    // The three rows stand for the cases of a photo path: inside the old data folder, somewhere
    // else, and none. The connection closes on return, so the file is complete before it is
    // migrated.
    void make_old_db()
    {
        QDir().mkpath(old_data);
        SQLite::Database db((old_data + QStringLiteral("/brewnest.db")).toStdString(),
            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE items (id TEXT PRIMARY KEY, image_path TEXT)");
        const std::string photo = (old_data + QStringLiteral("/item_images/a.jpg")).toStdString();
        db.exec("INSERT INTO items VALUES ('a', '" + photo + "'), ('b', '/pictures/b.jpg'), ('c', NULL)");
    }

    // Opens the migrated copy, not the old database, and turns SQL NULL into the text "NULL" so it
    // can be told from an empty path.
    std::string image_of(const char *id)
    {
        SQLite::Database db((new_root + QStringLiteral("/data/brewnest.db")).toStdString());
        SQLite::Statement query(db, "SELECT image_path FROM items WHERE id = ?");
        query.bind(1, id);
        EXPECT_TRUE(query.executeStep());
        return query.getColumn(0).isNull() ? std::string("NULL") : query.getColumn(0).getString();
    }

    TempDir tmp;
    QString old_root, new_root, old_data;
};

// Files missing from the new root are added, while a receipt that was there before stays.
TEST_F(Migration, CopiesDataAndReceiptsOnceAndRepointsPhotos)
{
    make_old_db();
    const QDateTime photo_time = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    write_file(old_data + QStringLiteral("/item_images/a.jpg"), "jpeg", photo_time);
    write_file(old_root + QStringLiteral("/receipts/T-0001.txt"), "receipt");
    write_file(new_root + QStringLiteral("/receipts/T-0000.txt"), "kept");

    _migrate_portable_data(old_root, new_root);

    const QString new_data = new_root + QStringLiteral("/data");
    EXPECT_EQ(read_all(new_data + QStringLiteral("/item_images/a.jpg")), QByteArray("jpeg"));
    // Copying keeps the photo's modification time.
    EXPECT_EQ(QFileInfo(new_data + QStringLiteral("/item_images/a.jpg")).lastModified(), photo_time);
    EXPECT_EQ(read_all(new_root + QStringLiteral("/receipts/T-0001.txt")), QByteArray("receipt"));
    EXPECT_EQ(read_all(new_root + QStringLiteral("/receipts/T-0000.txt")), QByteArray("kept"));
    // The path in the old data folder is rewritten to the new one; the path outside it and the
    // NULL stay as they were.
    EXPECT_EQ(image_of("a"), (new_data + QStringLiteral("/item_images/a.jpg")).toStdString());
    EXPECT_EQ(image_of("b"), "/pictures/b.jpg");
    EXPECT_EQ(image_of("c"), "NULL");

    // A second run must do nothing, so a receipt that appears in the old folder later is not
    // picked up.
    write_file(old_root + QStringLiteral("/receipts/T-0002.txt"), "later");
    _migrate_portable_data(old_root, new_root);
    EXPECT_FALSE(QFileInfo::exists(new_root + QStringLiteral("/receipts/T-0002.txt")));
}

// The database decides whether there is anything to migrate. A photo alone does not count, and not
// even the new root is created.
TEST_F(Migration, DataFolderWithoutDatabaseCopiesNothing)
{
    write_file(old_data + QStringLiteral("/item_images/a.jpg"), "jpeg");
    _migrate_portable_data(old_root, new_root);
    EXPECT_FALSE(QFileInfo::exists(new_root));
}

TEST_F(Migration, PackagedStartMovesPortableDataIntoTheRoot)
{
    make_old_db();
    // The old portable folder is the folder of the executable here, which is how the start finds
    // the data to move.
    const DataLocations where = resolve_data_locations(
        packaged_at(old_root), env_with({ { "LOCALAPPDATA", q(tmp.file("appdata")) } }));
    EXPECT_EQ(where.root, new_root);
    EXPECT_EQ(where.db_path, new_root + QStringLiteral("/data/brewnest.db"));
    EXPECT_EQ(where.receipts, new_root + QStringLiteral("/receipts"));
    EXPECT_TRUE(QFileInfo::exists(where.db_path));
}

// A packaged program prefers a file beside the executable and otherwise falls back to the path of
// a built-in Qt resource.
TEST(DataPaths, AssetLookupOrder)
{
    TempDir tmp;
    const QString exe = q(tmp.path());
    const RunPlace packaged = packaged_at(exe);
    EXPECT_EQ(_asset_path(QStringLiteral("extra.png"), packaged),
        QStringLiteral(":/brewnest_desktop/assets/extra.png"));
    // The resource path is returned although nothing exists under it, so callers cannot take a
    // returned path as proof that the asset is there.
    EXPECT_FALSE(QFileInfo::exists(_asset_path(QStringLiteral("extra.png"), packaged)));

    const QString beside = exe + QStringLiteral("/brewnest_desktop/assets/extra.png");
    write_file(beside, "png");
    EXPECT_EQ(_asset_path(QStringLiteral("extra.png"), packaged), beside);

    // From a checkout the assets folder lies directly under the source root, without the
    // brewnest_desktop level.
    const RunPlace source { false, exe, QStringLiteral("/checkout") };
    EXPECT_EQ(_asset_path(QStringLiteral("logo.png"), source), QStringLiteral("/checkout/assets/logo.png"));
}

} // namespace
} // namespace brewnest
