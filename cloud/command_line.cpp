/*
 * Turns the command-line words into Options and settles which demo password applies. parse_options
 * walks the words once, then checks the combinations that depend on several options. demo_password
 * works later on the finished Options, as it may have to read a file or standard input. Bad input
 * from either ends in a UsageError whose message can be shown to the user.
 */
#include "command_line.h"

#include "accounts.h"

#include <fstream>

namespace brewnest::cloud {

// The extern declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be private to its source file.
const char *const USAGE = "usage: tillowave-cloud [--host 127.0.0.1] [--port 8765] [--data DIR] "
                          "[--database postgresql://...] [--trusted-proxy ADDR]\n"
                          "                       [--demo [--demo-password-file FILE]]\n"
                          "       tillowave-cloud [--data DIR] --disable-shop ID | --enable-shop ID\n"
                          "The demo password comes from --demo-password-file (- for standard input) or "
                          "TILLOWAVE_DEMO_PASSWORD.\n";

namespace {

// Accepts a number only if it uses up the whole text: "80x" stops after 2 of 3 characters and is
// refused. Empty, non-numeric or overflowing text makes stoi throw, which leaves port at -1, so
// the range check refuses it even when used and the size are both 0. Port 0 is allowed.
int parse_port(const std::string &text)
{
    std::size_t used = 0;
    int port = -1;
    try {
        port = std::stoi(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used != text.size() || port < 0 || port > 65535)
        throw UsageError("--port needs a number from 0 to 65535");
    return port;
}

std::string first_line(std::istream &in)
{
    std::string line;
    std::getline(in, line);
    // A file with Windows line endings leaves a carriage return after getline, which would
    // otherwise become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

// The first source present decides, and later ones are not tried if it turns out empty. An
// environment variable set to nothing is therefore refused even when the options carry a password.
std::string demo_password(const Options &options, const char *environment, std::istream &standard_input)
{
    std::string password;
    if (options.demo_password_file == "-") {
        password = first_line(standard_input);
    } else if (!options.demo_password_file.empty()) {
        std::ifstream file(options.demo_password_file);
        if (!file)
            throw UsageError("cannot read " + options.demo_password_file);
        password = first_line(file);
    } else if (environment) {
        password = environment;
    } else {
        password = options.demo_password;
    }
    if (password.empty())
        throw UsageError("--demo needs a password: --demo-password-file FILE (- for standard input) or "
                         "TILLOWAVE_DEMO_PASSWORD");
    if (password.size() < MIN_PASSWORD_LENGTH)
        throw UsageError(
            "the demo password needs at least " + std::to_string(MIN_PASSWORD_LENGTH) + " characters");
    return password;
}

Options parse_options(const std::vector<std::string> &args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the word after the option and moves i onto it, so the loop does not read it as an
        // option. arg stays bound to the option's own word, which keeps the error message right.
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--host")
            options.host = value();
        else if (arg == "--port")
            options.port = parse_port(value());
        else if (arg == "--data")
            options.data_dir = value();
        else if (arg == "--database")
            options.database_url = value();
        else if (arg == "--trusted-proxy")
            options.trusted_proxy = value();
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--demo-password")
            options.demo_password = value();
        else if (arg == "--demo-password-file")
            options.demo_password_file = value();
        else if (arg == "--disable-shop")
            options.disable_shop = value();
        else if (arg == "--enable-shop")
            options.enable_shop = value();
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else
            throw UsageError("unknown option " + arg);
    }
    // Checked after the loop so that --demo may stand before or after the password options.
    if (!options.demo && (!options.demo_password.empty() || !options.demo_password_file.empty()))
        throw UsageError("--demo-password and --demo-password-file are only used with --demo");
    // rfind with position 0 can match only at the start, which makes it a prefix test. An empty
    // URL skips it and keeps the default storage.
    if (!options.database_url.empty() && options.database_url.rfind("postgresql://", 0) != 0
        && options.database_url.rfind("postgres://", 0) != 0)
        throw UsageError("--database needs a postgresql:// URL");
    // Both have defaults, so this fails only when an empty value was given explicitly.
    if (options.host.empty() || options.data_dir.empty())
        throw UsageError("--host and --data need a non-empty value");
    return options;
}

} // namespace brewnest::cloud
