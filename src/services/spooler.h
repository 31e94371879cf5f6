#pragma once
// The print queues of this PC: the Windows print spooler, or CUPS on Linux and macOS. Lists the
// queues and hands a raw job to one of them. Kept free of Qt so the Windows file compiles alone.

#include <string>
#include <vector>

namespace brewnest {

extern const char *const DEFAULT_JOB_NAME; // "TilloWave receipt"

// Queue names, duplicates dropped, sorted ignoring case. Empty when CUPS is not running;
// throws std::runtime_error when the Windows spooler refuses to list them.
std::vector<std::string> list_printers();

// Hands `data` unchanged to the queue as one RAW job and returns the message for the cashier
// ("Printed on Counter"). Throws std::runtime_error carrying the system's error text; the
// queue is closed again whatever failed. CUPS is reached within 3 s and answers within 5 s.
std::string send_raw(
    const std::string &printer_name, const std::string &data, const std::string &job_name = DEFAULT_JOB_NAME);

// Exact duplicates dropped, then sorted by the lower-cased name.
std::vector<std::string> sorted_printer_names(std::vector<std::string> names);

} // namespace brewnest
