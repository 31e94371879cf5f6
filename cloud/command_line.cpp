#include "command_line.h"

namespace brewnest::cloud {

const char *const USAGE
    = "usage: tillowave-cloud [--host 127.0.0.1] [--port 8765] [--data DIR] [--demo --demo-password PW]\n"
      "       tillowave-cloud [--data DIR] --disable-shop ID | --enable-shop ID\n";

namespace {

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

} // namespace

Options parse_options(const std::vector<std::string> &args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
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
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--demo-password")
            options.demo_password = value();
        else if (arg == "--disable-shop")
            options.disable_shop = value();
        else if (arg == "--enable-shop")
            options.enable_shop = value();
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else
            throw UsageError("unknown option " + arg);
    }
    if (options.demo && options.demo_password.empty())
        throw UsageError("--demo needs --demo-password");
    if (!options.demo && !options.demo_password.empty())
        throw UsageError("--demo-password is only used with --demo");
    if (options.host.empty() || options.data_dir.empty())
        throw UsageError("--host and --data need a non-empty value");
    return options;
}

} // namespace brewnest::cloud
