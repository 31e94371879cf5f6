// Putting a backup in place of the database file while nothing else holds it.

#include "workflows/backups.h"

#include "core/errors.h"
#include "workflows/backup_rotation.h"

#include <filesystem>
#include <system_error>

namespace brewnest {

namespace fs = std::filesystem;

namespace {

void refuse_while_in_use(const std::string &db_path)
{
    if (database_in_use(db_path))
        throw UserError(db_path + " is in use: close TilloWave POS (and any other program using it) first");
}

// The replaced file goes aside with its write-ahead log and index, so neither is ever read as
// the log of the restored file.
void move_aside(const fs::path &db, const fs::path &kept)
{
    fs::rename(db, kept);
    for (const char *suffix : { "-wal", "-shm" }) {
        const fs::path side = db.string() + suffix;
        if (fs::exists(side))
            fs::rename(side, kept.string() + suffix);
    }
}

} // namespace

std::optional<std::string> restore_backup(
    const std::string &backup_path, const std::string &db_path, const QDateTime &now)
{
    if (!fs::is_regular_file(backup_path))
        throw UserError("no backup at " + backup_path);
    refuse_while_in_use(db_path);

    const fs::path db(db_path);
    if (db.has_parent_path())
        fs::create_directories(db.parent_path());
    // Copied beside the database first, so the switch is two renames on one disk.
    const fs::path incoming = db.string() + ".restoring" + PARTIAL_SUFFIX;
    try {
        fs::copy_file(backup_path, incoming, fs::copy_options::overwrite_existing);
        check_database_file(incoming.string());
        refuse_while_in_use(db_path);
        std::optional<std::string> kept;
        if (fs::exists(db)) {
            kept = db.filename().string() + ".before-restore-" + shop_time_stamp(now);
            move_aside(db, db.parent_path() / *kept);
        }
        fs::rename(incoming, db);
        return kept;
    } catch (...) {
        std::error_code ignored;
        fs::remove(incoming, ignored);
        throw;
    }
}

} // namespace brewnest
