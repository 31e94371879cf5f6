#pragma once
// Sub-commands of tillowave-cli. Each command file registers its commands with one
// file-scope CommandRegistration; main() dispatches by name.

#include <ostream>
#include <string>
#include <vector>

namespace brewnest::cli {

// Writes its output to `out` (shown only when the command succeeds) and returns the exit
// status; refusals are thrown (UserError or any std::exception) and become one stderr line.
using CommandRun = int (*)(const std::vector<std::string> &args, std::ostream &out);

struct CliCommand {
    const char *name;
    const char *usage; // arguments after the name, e.g. "AMOUNT RATE"
    const char *summary; // one line for --help
    CommandRun run;
};

class CommandRegistration {
public:
    explicit CommandRegistration(const CliCommand &command);
};

// In registration order.
const std::vector<CliCommand> &registered_commands();

} // namespace brewnest::cli
