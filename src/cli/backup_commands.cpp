// Backup commands of tillowave-cli: an online backup of a database (the POS may keep running)
// and the restore of a backup over it (only while nothing else holds the file).

#include "cli/arguments.h"
#include "cli/command.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "db/local_db.h"
#include "workflows/backups.h"

#include <filesystem>

namespace brewnest::cli {

namespace {

int run_backup_command(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db", "--to" }, 0);
    const std::string db_path = args.required("--db");
    // A backup never makes the file it copies.
    if (!std::filesystem::is_regular_file(db_path))
        throw UserError("no database at " + db_path);
    LocalDB db(db_path);
    BackupTargets targets = default_backup_targets(db);
    if (const auto to = args.option("--to")) {
        targets = { *to, {} };
    }
    const BackupReport report = run_backup(db_path, targets, system_clock().now_utc());
    record_last_backup(db, report);
    nlohmann::ordered_json json;
    json["file"] = report.file_name;
    json["bytes"] = report.bytes;
    json["places"] = report.places;
    json["notes"] = report.notes;
    out << to_json_text(json) << "\n";
    return 0;
}

int run_restore_command(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db" }, 1);
    const std::string db_path = args.required("--db");
    const auto kept = restore_backup(args.positional[0], db_path, system_clock().now_utc());
    out << "restored " << args.positional[0] << " to " << db_path << "\n";
    if (kept)
        out << "the replaced file is kept as " << *kept << "\n";
    return 0;
}

const CommandRegistration backup { { "backup", "--db PATH [--to DIR]",
    "online backup of the database into backups/ beside it (and the backup folder setting), or into DIR",
    run_backup_command } };
const CommandRegistration restore { { "restore", "BACKUP --db PATH",
    "put a checked backup in place of the database while nothing else uses it; keeps the old file aside",
    run_restore_command } };

} // namespace

} // namespace brewnest::cli
