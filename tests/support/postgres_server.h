#pragma once
// A PostgreSQL server for tests, from Debian's postgresql binaries: initdb into a temporary
// folder (as an unprivileged user when the tests run as root), pg_ctl on a free loopback port,
// stopped when the test program ends. Each test asks for a database of its own.

#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;

namespace brewnest::testing {

class PostgresServer {
public:
    // The test program's server, started on first use; none when the binaries are missing
    // (then `missing()` says why). Throws std::runtime_error when it does not start.
    static PostgresServer *shared();
    static std::string missing();

    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // A new empty database; its postgresql:// URL.
    std::string new_database();
    int port() const { return port_; }

private:
    explicit PostgresServer(std::string bin_dir);
    int run(const std::string &program, const std::vector<std::string> &args,
        std::string *output = nullptr) const;

    std::string bin_dir_;
    std::unique_ptr<QTemporaryDir> dir_;
    int port_ = 0;
    int databases_ = 0;
};

// True when the tests of this program run against PostgreSQL (TW_TEST_STORAGE=postgresql).
bool testing_on_postgresql();

} // namespace brewnest::testing
