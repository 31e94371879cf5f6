#pragma once
// Backups of the counter's database: one online copy into `backups/` beside the file and the
// same copy into a second folder (a USB stick or a network share) when it can be reached; the
// status of the last backup kept in the settings; and the restore of a backup over the file.

#include "db/online_backup.h"
#include "db/settings.h"

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brewnest {

class LocalDB;

struct BackupTargets {
    std::string folder; // written first; a failure here fails the backup
    std::string second_folder; // empty for none; when it cannot be reached that is only a note
};

struct BackupReport {
    std::string file_name;
    QDateTime taken_at;
    std::uintmax_t bytes = 0;
    std::vector<std::string> places; // folders now holding the copy
    std::vector<std::string> notes; // what went wrong with the second folder
};

// `backups` beside the database file.
std::string backup_folder_beside(const std::string &db_path);
// That folder and the second folder of the settings.
BackupTargets default_backup_targets(const LocalDB &db);

// Copies the database into the target folders under the name of `now` and rotates what each
// folder keeps. Throws when the first folder does not receive a whole, checked copy.
BackupReport run_backup(const std::string &db_path, const BackupTargets &targets, const QDateTime &now,
    const OnlineBackupOptions &options = {});
// Whether `folder` holds no backup of this database from the business date of `now`.
bool backup_due(const std::string &db_path, const std::string &folder, const QDateTime &now);

void record_last_backup(LocalDB &db, const BackupReport &report);
std::optional<BackupReport> last_backup(const LocalDB &db);
// "20 Dec 2026, 18:05 · 1.4 MB · <folder> and <second folder>" in the PC's local time.
std::string last_backup_text(const BackupReport &report);
// One status line for the counter: where the copy went and any note about the second folder.
std::string backup_status_line(const BackupReport &report);

// Puts a backup in place of the database file. Refuses (UserError) while another connection
// holds the database or when the backup is not a sound store file; checks the copy it puts in
// place too. Returns the name the replaced file is kept under ("brewnest.db.before-restore-…"),
// none when there was no file to replace.
std::optional<std::string> restore_backup(
    const std::string &backup_path, const std::string &db_path, const QDateTime &now);

} // namespace brewnest
