#pragma once
// The Windows print spooler: installed printers and raw job hand-over. Off Windows there are
// no printers and nothing can be sent. Kept free of Qt so the Windows file compiles alone.

#include <string>
#include <vector>

namespace brewnest {

extern const char *const DEFAULT_JOB_NAME; // "TilloWave receipt"

// Whether this build can hand jobs to a print spooler at all.
bool spooler_available();

// Installed printer names (local and connections), duplicates dropped, sorted ignoring case.
// Throws std::runtime_error when the spooler refuses to list them.
std::vector<std::string> list_printers();

// Hands `data` unchanged to the printer as one RAW job. Throws std::runtime_error carrying
// the system's error text; the printer is closed again whatever failed.
void send_raw(
    const std::string &printer_name, const std::string &data, const std::string &job_name = DEFAULT_JOB_NAME);

// Exact duplicates dropped, then sorted by the lower-cased name.
std::vector<std::string> sorted_printer_names(std::vector<std::string> names);

} // namespace brewnest
