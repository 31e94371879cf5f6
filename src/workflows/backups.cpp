// One backup run: the online copy, the second folder, rotation, and the recorded status.

#include "workflows/backups.h"

#include "core/instant.h"
#include "db/local_db.h"
#include "workflows/backup_rotation.h"

#include <QLocale>
#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>

namespace brewnest {

namespace fs = std::filesystem;

namespace {

// Drops the folder and the last extension: "/data/shop.db" gives "shop", the prefix of its backup
// names.
std::string db_stem(const std::string &db_path)
{
    return fs::path(db_path).stem().string();
}

// The same copy, written under a partial name, checked where it landed, then renamed.
void copy_to_second_folder(const fs::path &backup, const fs::path &folder)
{
    const fs::path final_path = folder / backup.filename();
    const fs::path partial = fs::path(final_path.string() + PARTIAL_SUFFIX);
    try {
        fs::copy_file(backup, partial, fs::copy_options::overwrite_existing);
        check_database_file(partial.string());
        // Both names are in one folder, so this only renames; a copy that fails the check never
        // gets the final name.
        fs::rename(partial, final_path);
    } catch (...) {
        // The clean-up error is dropped so that the caller sees the failure that led here.
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

} // namespace

std::string backup_folder_beside(const std::string &db_path)
{
    return (fs::path(db_path).parent_path() / "backups").string();
}

BackupTargets default_backup_targets(const LocalDB &db)
{
    return { backup_folder_beside(db.path()), db.get_setting(SETTING_BACKUP_FOLDER, "") };
}

// A failure in the first folder throws and ends the run; one in the second folder only adds a
// note. `places` therefore starts with the first folder, an order backup_status_line relies on.
BackupReport run_backup(const std::string &db_path, const BackupTargets &targets, const QDateTime &now,
    const OnlineBackupOptions &options)
{
    BackupReport report;
    report.taken_at = now.toUTC();
    report.file_name = backup_file_name(db_stem(db_path), now);
    const fs::path backup = fs::path(targets.folder) / report.file_name;
    report.bytes = copy_database_online(db_path, backup.string(), options);
    report.places.push_back(targets.folder);
    // Rotates only after the copy has succeeded: a failed copy throws above, and no older backup
    // is deleted for it.
    rotate_backups(targets.folder, db_stem(db_path), now);

    if (targets.second_folder.empty())
        return report;
    // A stick that is not plugged in or a share that is down is a note, not a failure.
    std::error_code error;
    if (!fs::is_directory(targets.second_folder, error)) {
        report.notes.push_back("backup folder " + targets.second_folder + " not reachable");
        return report;
    }
    try {
        copy_to_second_folder(backup, targets.second_folder);
        report.places.push_back(targets.second_folder);
        rotate_backups(targets.second_folder, db_stem(db_path), now);
    } catch (const std::exception &failure) {
        report.notes.push_back("no copy in " + targets.second_folder + ": " + failure.what());
    }
    return report;
}

// Compares business dates, not hours passed. With no backups listed, one is due.
bool backup_due(const std::string &db_path, const std::string &folder, const QDateTime &now)
{
    const std::string today = biz_date_key(now);
    for (const auto &name : list_backups(folder, db_stem(db_path))) {
        // Dereferenced without a check because list_backups returns only names that
        // backup_taken_at can read.
        if (biz_date_key(*backup_taken_at(db_stem(db_path), name)) == today)
            return false;
    }
    return true;
}

void record_last_backup(LocalDB &db, const BackupReport &report)
{
    // The notes are not stored, so a report read back by last_backup has none.
    nlohmann::ordered_json status;
    status["file"] = report.file_name;
    status["at"] = iso_utc(report.taken_at);
    status["bytes"] = report.bytes;
    status["places"] = report.places;
    db.set_setting(SETTING_LAST_BACKUP, status.dump());
}

std::optional<BackupReport> last_backup(const LocalDB &db)
{
    const auto text = db.get_setting(SETTING_LAST_BACKUP);
    if (!text)
        return std::nullopt;
    // With exceptions off, broken text parses to a discarded value, which is not an object and so
    // counts as no backup recorded.
    const auto status = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!status.is_object())
        return std::nullopt;
    BackupReport report;
    report.file_name = status.value("file", "");
    // The time is required; a missing file name or size falls back to empty or 0.
    const auto at = parse_instant(status.value("at", ""));
    if (!at)
        return std::nullopt;
    report.taken_at = *at;
    report.bytes = status.value("bytes", std::uintmax_t { 0 });
    if (status.contains("places") && status["places"].is_array()) {
        for (const auto &place : status["places"]) {
            if (place.is_string())
                report.places.push_back(place.get<std::string>());
        }
    }
    return report;
}

std::string last_backup_text(const BackupReport &report)
{
    std::string where;
    for (const auto &place : report.places)
        where += (where.empty() ? "" : " and ") + place;
    // Shown in the computer's own time zone, whereas the stamp in the file name is in shop time.
    const QString when = report.taken_at.toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm"));
    // The C locale keeps the text the same on every computer; units step by 1024, so 1572864 bytes
    // read "1.5 MB".
    const QString size = QLocale::c().formattedDataSize(
        static_cast<qint64>(report.bytes), 1, QLocale::DataSizeTraditionalFormat);
    return when.toStdString() + " · " + size.toStdString() + " · " + where;
}

std::string backup_status_line(const BackupReport &report)
{
    std::string line = "Backup saved: " + report.file_name;
    // The first place goes unnamed; a second one gives "Backup saved: shop-20250301-101500.db
    // (also in /mnt/stick)", and each note follows after a semicolon.
    if (report.places.size() > 1)
        line += " (also in " + report.places[1] + ")";
    for (const auto &note : report.notes)
        line += "; " + note;
    return line;
}

} // namespace brewnest
