#pragma once
// Copies of a live database file made with SQLite's online backup, checked before they carry
// their final name, and the checks a restore needs: is a file a sound database, and does any
// other connection still hold one.

#include <cstdint>
#include <functional>
#include <string>

namespace brewnest {

// Asked between copy steps and during the check; false abandons the copy (the program is
// closing) with std::runtime_error.
using KeepGoing = std::function<bool()>;

struct OnlineBackupOptions {
    int pages_per_step = 1024;
    KeepGoing keep_going;
};

// Suffix of a copy still being written; such a file never counts as a backup.
inline constexpr char PARTIAL_SUFFIX[] = ".partial";

// Copies the database at `source_path` into `dest_path` while other connections keep writing:
// the copy is one snapshot of the file, written under dest_path + PARTIAL_SUFFIX, made a plain
// single-file database, passed through PRAGMA integrity_check and only then renamed to
// `dest_path`. Returns the size of the copy in bytes. Throws on any failure (nothing is left
// under `dest_path` then, and the partial file is removed).
std::uintmax_t copy_database_online(
    const std::string &source_path, const std::string &dest_path, const OnlineBackupOptions &options = {});

// Throws UserError naming the file when it is not a whole SQLite database with the store's
// bills table, or PRAGMA integrity_check finds a fault. A check of a large file takes a while;
// `keep_going` can stop it.
void check_database_file(const std::string &path, const KeepGoing &keep_going = {});

// Whether another connection has the database open. Every connection of the store holds the
// file for as long as it is open (write-ahead logging), so an exclusive lock that cannot be had
// at once means the POS or another program is using it. A missing file is not in use.
bool database_in_use(const std::string &path);

} // namespace brewnest
