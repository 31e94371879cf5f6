// Builds without the Windows spooler: no printers, and receipts are only saved to file.
#ifndef _WIN32

#include "services/spooler.h"

#include <stdexcept>

namespace brewnest {

bool spooler_available()
{
    return false;
}

std::vector<std::string> list_printers()
{
    return {};
}

void send_raw(const std::string &, const std::string &, const std::string &)
{
    throw std::runtime_error("Printing is only supported on Windows");
}

} // namespace brewnest

#endif // _WIN32
