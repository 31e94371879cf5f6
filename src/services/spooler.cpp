/*
 * Holds the default job name and the name ordering that both spooler builds use.
 */
#include "services/spooler.h"

#include <QString>

#include <algorithm>

namespace brewnest {

const char *const DEFAULT_JOB_NAME = "TilloWave receipt";

std::vector<std::string> sorted_printer_names(std::vector<std::string> names)
{
    // The exact sort brings duplicates together for unique; the stable second sort then keeps
    // "BAR" before "Bar".
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return QString::fromStdString(a).toLower() < QString::fromStdString(b).toLower();
    });
    return names;
}

} // namespace brewnest
