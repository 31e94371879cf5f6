// Backup names and the set of backups a folder keeps.

#include "workflows/backup_rotation.h"

#include "core/instant.h"
#include "db/online_backup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

namespace brewnest {

namespace fs = std::filesystem;

namespace {

constexpr char STAMP_FORMAT[] = "yyyyMMdd-HHmmss";
constexpr char EXTENSION[] = ".db";

// Counts months without a break across years: December 2024 is 24299 and January 2025 is 24300, so
// a plain difference gives the months between two dates.
int month_index(const QDate &date)
{
    return date.year() * 12 + date.month() - 1;
}

// A copy cut short (its writer was killed) once nothing has written to it for an hour.
bool is_abandoned_partial(const std::string &db_stem, const fs::directory_entry &entry)
{
    const std::string name = entry.path().filename().string();
    const std::string suffix = PARTIAL_SUFFIX;
    // What precedes the suffix must be a full backup name of this stem, so partial files of other
    // databases are left alone.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0
        || !backup_taken_at(db_stem, name.substr(0, name.size() - suffix.size())))
        return false;
    std::error_code error;
    const auto written = entry.last_write_time(error);
    // A file whose time cannot be read counts as still being written and stays.
    return !error && fs::file_time_type::clock::now() - written > std::chrono::hours(1);
}

} // namespace

// Converts to shop time first, so the zone of `instant` does not matter: 18:45 UTC on 28 February
// 2025 gives "20250301-001500".
std::string shop_time_stamp(const QDateTime &instant)
{
    return instant.toTimeZone(shop_time_zone()).toString(QString::fromLatin1(STAMP_FORMAT)).toStdString();
}

std::string backup_file_name(const std::string &db_stem, const QDateTime &taken)
{
    return db_stem + "-" + shop_time_stamp(taken) + EXTENSION;
}

std::optional<QDateTime> backup_taken_at(const std::string &db_stem, const std::string &file_name)
{
    const std::string prefix = db_stem + "-";
    // sizeof counts the closing zero, hence the minus one. The format is as long as the stamps it
    // makes, 15 characters, so for the stem "shop" a name must have 5 + 15 + 3 = 23. The exact
    // length also keeps backups of a stem such as "shop-old" from passing as those of "shop".
    const std::size_t stamp_size = sizeof STAMP_FORMAT - 1;
    const std::size_t extension_size = sizeof EXTENSION - 1;
    if (file_name.size() != prefix.size() + stamp_size + extension_size
        || file_name.compare(0, prefix.size(), prefix) != 0
        || file_name.compare(file_name.size() - extension_size, extension_size, EXTENSION) != 0)
        return std::nullopt;
    const QString stamp = QString::fromStdString(file_name.substr(prefix.size(), stamp_size));
    const QDateTime local = QDateTime::fromString(stamp, QString::fromLatin1(STAMP_FORMAT));
    if (!local.isValid())
        return std::nullopt;
    // The parsed digits carry no shop zone; date and time are taken as they stand and placed in
    // it, not converted. This undoes shop_time_stamp.
    return QDateTime(local.date(), local.time(), shop_time_zone());
}

std::set<std::string> backups_to_keep(
    const std::string &db_stem, const std::vector<std::string> &file_names, const QDateTime &now)
{
    std::vector<std::pair<QDateTime, std::string>> backups;
    for (const auto &name : file_names) {
        if (const auto taken = backup_taken_at(db_stem, name))
            backups.emplace_back(*taken, name);
    }
    std::sort(backups.begin(), backups.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    std::set<std::string> keep;
    // Counted by number, not age: after a long pause the newest backups still stay, however old.
    for (std::size_t i = 0; i < backups.size() && i < static_cast<std::size_t>(RECENT_KEPT); ++i)
        keep.insert(backups[i].second);
    const int current_month = month_index(now.toTimeZone(shop_time_zone()).date());
    std::map<int, std::string> last_of_month; // newest first, so the first seen of a month wins
    for (const auto &[taken, name] : backups) {
        const int month = month_index(taken.date());
        // In March 2025 (24302) this admits 24290 to 24301, March 2024 to February 2025. Backups
        // of the current month stay only through the recent ones above.
        if (month < current_month && month >= current_month - MONTHS_KEPT)
            last_of_month.emplace(month, name);
    }
    // A backup kept on both grounds is in the set once, so at most 14 + 12 = 26 names stay.
    for (const auto &entry : last_of_month)
        keep.insert(entry.second);
    return keep;
}

std::vector<std::string> list_backups(const std::string &folder, const std::string &db_stem)
{
    std::vector<std::pair<QDateTime, std::string>> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list rather than an exception; backup_due then
    // sees no backup.
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (const auto taken = backup_taken_at(db_stem, name))
            found.emplace_back(*taken, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto &entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

std::vector<std::string> rotate_backups(
    const std::string &folder, const std::string &db_stem, const QDateTime &now)
{
    const std::vector<std::string> names = list_backups(folder, db_stem);
    const std::set<std::string> keep = backups_to_keep(db_stem, names, now);
    std::vector<std::string> deleted;
    for (const auto &name : names) {
        // A deletion that fails here throws to the caller, unlike the one for partial files below,
        // which skips to the next.
        if (!keep.count(name) && fs::remove(fs::path(folder) / name))
            deleted.push_back(name);
    }
    std::vector<fs::path> abandoned;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        if (is_abandoned_partial(db_stem, entry))
            abandoned.push_back(entry.path());
    }
    // Deleted only after the listing has ended, so the folder does not change under the iterator.
    for (const auto &path : abandoned) {
        if (fs::remove(path, error))
            deleted.push_back(path.filename().string());
    }
    return deleted;
}

} // namespace brewnest
