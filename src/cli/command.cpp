#include "cli/command.h"

namespace brewnest::cli {

namespace {

// Function-local so that registrations from any translation unit find it constructed.
std::vector<CliCommand> &registry()
{
    static std::vector<CliCommand> commands;
    return commands;
}

} // namespace

CommandRegistration::CommandRegistration(const CliCommand &command)
{
    registry().push_back(command);
}

const std::vector<CliCommand> &registered_commands()
{
    return registry();
}

} // namespace brewnest::cli
