#pragma once
// Names of backup files and which of them a folder keeps. A backup is named by the shop's wall
// clock (Asia/Kolkata) when it was taken, "<db stem>-YYYYMMDD-HHMMSS.db"; the name, not the
// file time, says when it was taken, so copies moved between folders keep their place.

#include <QDateTime>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brewnest {

// How many of the newest backups a folder keeps; besides them, the last backup of each of the
// MONTHS_KEPT calendar months before the current one stays.
inline constexpr int RECENT_KEPT = 14;
inline constexpr int MONTHS_KEPT = 12;

// "YYYYMMDD-HHMMSS" of the shop's wall clock.
std::string shop_time_stamp(const QDateTime &instant);
std::string backup_file_name(const std::string &db_stem, const QDateTime &taken);
// The shop-time instant a backup name of this stem gives; none for any other file name.
std::optional<QDateTime> backup_taken_at(const std::string &db_stem, const std::string &file_name);

// The backup names among `file_names` that stay; names that are not backups of this stem are
// neither kept nor dropped here.
std::set<std::string> backups_to_keep(
    const std::string &db_stem, const std::vector<std::string> &file_names, const QDateTime &now);

// Deletes the backups of this stem in `folder` that are not kept, and copies cut short (a
// partial file untouched for an hour: its writer is gone). Returns the names deleted.
std::vector<std::string> rotate_backups(
    const std::string &folder, const std::string &db_stem, const QDateTime &now);

// Backup names of this stem in `folder`, oldest first.
std::vector<std::string> list_backups(const std::string &folder, const std::string &db_stem);

} // namespace brewnest
