// tillowave-cli: command-line companion over the POS libraries.

#include "cli/command.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

using brewnest::cli::registered_commands;

namespace {

void print_help(std::ostream &out)
{
    out << "usage: tillowave-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const auto &command : registered_commands())
        out << "  " << command.name << " " << command.usage << "\n      " << command.summary << "\n";
}

// Errors are one line whatever the underlying message holds.
std::string one_line(std::string message)
{
    for (char &c : message)
        if (c == '\n' || c == '\r')
            c = ' ';
    return message;
}

// Returns 2, so a refusal or a thrown error can be told from the status a command returns itself,
// such as the 1 of a sync with unsent bills.
int fail(const std::string &message)
{
    std::cerr << "tillowave-cli: " << one_line(message) << std::endl;
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Receipt text and print jobs go out byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2)
        return fail("missing command (see tillowave-cli --help)");
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_help(std::cout);
        return 0;
    }
    for (const auto &command : registered_commands()) {
        if (name != command.name)
            continue;
        // argc is at least 2 here, so the range is valid; it is empty when nothing follows the
        // command name.
        const std::vector<std::string> args(argv + 2, argv + argc);
        // The command writes into a buffer, so one that throws halfway leaves nothing on stdout.
        std::ostringstream out;
        int status = 0;
        try {
            status = command.run(args, out);
        } catch (const std::exception &error) {
            return fail(std::string(command.name) + ": " + error.what());
        }
        // Reached whenever the command returns, so its output is also printed when the status is
        // not 0; only an exception discards it.
        std::cout << out.str() << std::flush;
        return status;
    }
    return fail("unknown command \"" + name + "\" (see tillowave-cli --help)");
}
