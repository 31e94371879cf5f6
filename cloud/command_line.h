#pragma once
// Options of tillowave-cloud.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brewnest::cloud {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8765;
    std::string data_dir = "cloud-data";
    bool demo = false;
    std::string demo_password;
    // Maintenance: switch a shop off or on in the data folder, then exit.
    std::optional<std::string> disable_shop, enable_shop;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string> &args);

extern const char *const USAGE;

} // namespace brewnest::cloud
