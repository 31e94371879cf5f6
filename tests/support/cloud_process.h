#pragma once
// A real tillowave-cloud process for tests: started on a free loopback port with its data in a
// given folder, ready once /health answers, stopped (or killed) at the end. Its request log
// (standard output) goes to a file beside the data, kept across restarts.

#include <chrono>
#include <string>
#include <vector>

class QProcess;

namespace brewnest::testing {

class CloudProcess {
public:
    // `demo_password` non-empty seeds the demo shop DEMO01 on first start. `binary` (none: the
    // one of this build) runs another build of the service. Under TW_TEST_STORAGE=postgresql
    // the service keeps its data in a new database of the test program's PostgreSQL server.
    explicit CloudProcess(std::string data_dir, std::string demo_password = {}, const char *binary = nullptr);
    ~CloudProcess();
    CloudProcess(const CloudProcess &) = delete;
    CloudProcess &operator=(const CloudProcess &) = delete;

    // Starts the service (port 0: any free port; a restart may ask for the previous one) and
    // waits until it is healthy. Throws std::runtime_error when it does not come up.
    void start(int port = 0);
    void stop(); // SIGTERM and wait
    void kill(); // SIGKILL and wait: a crash in the middle of whatever it was doing

    int port() const { return port_; }
    // Keeps the data in the PostgreSQL database at `url` (shared with other instances).
    void use_database(std::string url) { database_url_ = std::move(url); }
    // Further options for every start.
    void add_options(const std::vector<std::string> &options)
    {
        options_.insert(options_.end(), options.begin(), options.end());
    }
    // The running process's id; 0 when it is not running.
    long long pid() const;
    std::string base_url() const;
    std::string log() const;
    // Lines of the log so far that contain `needle`.
    int log_count(const std::string &needle) const;
    // Waits until at least `count` log lines contain `needle`; false on timeout.
    bool wait_for_log(const std::string &needle, int count, std::chrono::milliseconds timeout) const;

    // Runs the binary to completion with these arguments and `--data` of this process;
    // returns its exit code.
    int run_command(const std::vector<std::string> &args) const;

private:
    std::string data_dir_;
    std::string demo_password_;
    std::string log_path_;
    std::string binary_;
    std::string database_url_; // empty: SQLite in the data folder
    std::vector<std::string> options_;
    QProcess *process_ = nullptr;
    int port_ = 0;
};

} // namespace brewnest::testing
