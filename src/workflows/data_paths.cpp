/*
 * Works out where the data lives and, on the way, brings older data there. resolve_data_locations
 * asks for the root first, which for a packaged program may copy a portable folder's data, and
 * then for the database path, which may copy a database left beside the program over the one in
 * the root. Because resolving can replace the database file, it has to finish before anything
 * opens that file. The asset lookup is separate and only tests which files exist.
 */
#include "workflows/data_paths.h"

#ifdef _WIN32
#include "workflows/data_paths_win.h"
#endif

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace brewnest {
namespace fs = std::filesystem;

namespace {

constexpr char APP_FOLDER[] = "TilloWavePOS";
constexpr char PACKAGE_FOLDER[] = "brewnest_desktop";

// Goes through UTF-16 so that folder names outside ASCII survive; on Windows a narrow string would
// be read in the system code page.
fs::path to_fs(const QString &path)
{
    return fs::path(path.toStdU16String());
}

QString join(const QString &base, const QString &tail)
{
    return QDir(base).filePath(tail);
}

// The folder that holds assets/ and an older data/ beside the program: inside the install
// folder when packaged; the checkout itself from the source tree.
QString package_dir(const RunPlace &place)
{
    return place.packaged ? join(place.exe_dir, QLatin1String(PACKAGE_FOLDER)) : place.source_root;
}

// The source's modification time is carried over because _resolve_db_path compares times; with the
// time of copying, an old database would look newly changed.
void copy_keeping_time(const fs::path &from, const fs::path &to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::last_write_time(to, fs::last_write_time(from));
}

// Merges `from` into `to`, creating folders and replacing files of the same name.
void copy_tree(const fs::path &from, const fs::path &to)
{
    fs::create_directories(to);
    // Each entry keeps its place below the root: `from`/images/tea.png lands in
    // `to`/images/tea.png. A folder is visited before its contents, so the target folder exists
    // when its files are copied. Entries that are neither folders nor regular files are skipped.
    for (const auto &entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directories(target);
        else if (entry.is_regular_file())
            copy_keeping_time(entry.path(), target);
    }
}

// Points the stored photo paths at the copied folder: with old data in D:\Shop\data,
// D:\Shop\data\images\1.png becomes the same tail under the new data folder. Paths that do not
// contain the old folder stay as they are. Without the create flag, a missing database raises
// instead of leaving an empty new one.
void rewrite_image_paths(const QString &db_file, const QString &old_data, const QString &new_data)
{
    try {
        SQLite::Database db(db_file.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(db,
            "UPDATE items SET image_path = replace(image_path, ?, ?) "
            "WHERE image_path IS NOT NULL");
        // replace() compares exact text, so the folder is written with the platform's own
        // separators; a path stored with other separators would not match.
        update.bind(1, QDir::toNativeSeparators(old_data).toStdString());
        update.bind(2, QDir::toNativeSeparators(new_data).toStdString());
        update.exec();
    } catch (const SQLite::Exception &) {
        // The copied files stay usable; the rows keep their old paths.
    }
}

} // namespace

QString _app_root(const RunPlace &place, const QProcessEnvironment &env)
{
    if (!place.packaged)
        return place.source_root;
    QString base = env.value(QStringLiteral("LOCALAPPDATA"));
    if (base.isEmpty())
        base = default_local_app_data(env);
    const QString root = join(base, QLatin1String(APP_FOLDER));
    // Done before the root is returned, so that _resolve_db_path already finds the moved database.
    _migrate_portable_data(place.exe_dir, root);
    return root;
}

void _migrate_portable_data(const QString &old_root, const QString &new_root)
{
    const QString old_data = join(old_root, QStringLiteral("data"));
    const QString new_data = join(new_root, QStringLiteral("data"));
    const QString old_db = join(old_data, QStringLiteral("brewnest.db"));
    const QString new_db = join(new_data, QStringLiteral("brewnest.db"));
    // The database decides for the whole folder: one already in the new place is not overwritten,
    // and without an old one nothing moves, receipts included.
    if (!QFileInfo::exists(old_db) || QFileInfo::exists(new_db))
        return;
    copy_tree(to_fs(old_data), to_fs(new_data));
    const QString old_receipts = join(old_root, QStringLiteral("receipts"));
    if (QFileInfo(old_receipts).isDir())
        copy_tree(to_fs(old_receipts), to_fs(join(new_root, QStringLiteral("receipts"))));
    // Works on the new copy only; the old database keeps its paths, so the portable folder can
    // still be used.
    rewrite_image_paths(new_db, old_data, new_data);
}

QString _resolve_db_path(const QString &root, const RunPlace &place, const QProcessEnvironment &env)
{
    const QString override_path = env.value(QStringLiteral("BREWNEST_DB_PATH"));
    // Used exactly as given, with no copying; the root and the receipts folder do not follow it.
    if (!override_path.isEmpty())
        return override_path;

    const QString preferred = join(root, QStringLiteral("data/brewnest.db"));
    const QString legacy = join(package_dir(place), QStringLiteral("data/brewnest.db"));
    const QFileInfo legacy_info(legacy);
    const QFileInfo preferred_info(preferred);
    // The older location wins when the preferred file is missing or not newer; equal times count
    // as a win for it.
    if (legacy_info.exists()
        && (!preferred_info.exists() || legacy_info.lastModified() >= preferred_info.lastModified())) {
        QDir().mkpath(preferred_info.absolutePath());
        // From the source tree both paths name one file, and copy_file raises when asked to copy a
        // file onto itself.
        const bool same_file = preferred_info.exists()
            && legacy_info.canonicalFilePath() == preferred_info.canonicalFilePath();
        if (!same_file)
            copy_keeping_time(to_fs(legacy), to_fs(preferred));
    }
    return preferred;
}

DataLocations resolve_data_locations(const RunPlace &place, const QProcessEnvironment &env)
{
    DataLocations where;
    where.root = _app_root(place, env);
    where.db_path = _resolve_db_path(where.root, place, env);
    where.receipts = join(where.root, QStringLiteral("receipts"));
    return where;
}

QString _asset_path(const QString &name, const RunPlace &place)
{
    const QString tail = QStringLiteral("assets/") + name;
    QStringList candidates;
    // A packaged program looks in the resources built into it first
    // (":/brewnest_desktop/assets/…"), then in the folder on disk; the source tree has only the
    // folder.
    if (place.packaged) {
        candidates << QStringLiteral(":/") + QLatin1String(PACKAGE_FOLDER) + QLatin1Char('/') + tail
                   << join(package_dir(place), tail);
    } else {
        candidates << join(package_dir(place), tail);
    }
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return candidates.front();
}

QString _asset_path(const QString &name)
{
    return _asset_path(name, current_run_place());
}

QString default_local_app_data(const QProcessEnvironment &env)
{
#ifdef _WIN32
    // The shell's answer comes first; the home folder is only used when that is empty.
    const std::wstring known = windows_local_app_data();
    if (!known.empty())
        return QString::fromStdWString(known);
    const QString home = env.value(QStringLiteral("USERPROFILE"), QDir::homePath());
#else
    const QString home = env.value(QStringLiteral("HOME"), QDir::homePath());
#endif
    return join(home, QStringLiteral("AppData/Local"));
}

} // namespace brewnest
