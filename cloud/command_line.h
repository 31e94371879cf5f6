#pragma once
// Options of tillowave-cloud.

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brewnest::cloud {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8765;
    std::string data_dir = "cloud-data";
    // postgresql://... keeps the data in PostgreSQL (photos stay under data_dir); empty: SQLite
    // in data_dir. TILLOWAVE_DATABASE_URL gives it too.
    std::string database_url;
    // The reverse proxy's address, whose X-Forwarded-For names the client.
    std::string trusted_proxy;
    bool demo = false;
    // Given on the command line, where every local user can read it: kept, with a warning.
    std::string demo_password;
    // A file whose first line is the password; "-" reads it from standard input.
    std::string demo_password_file;
    // Maintenance: switch a shop off or on in the data folder, then exit.
    std::optional<std::string> disable_shop, enable_shop;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string> &args);

// The demo users' password: from --demo-password-file, else TILLOWAVE_DEMO_PASSWORD
// (`environment`, none when unset), else --demo-password. Refuses a missing or short one.
std::string demo_password(const Options &options, const char *environment, std::istream &standard_input);

extern const char *const USAGE;

} // namespace brewnest::cloud
