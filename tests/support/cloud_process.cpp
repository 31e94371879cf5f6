/*
 * Runs the service as a child process and learns about it from outside, through its log file and
 * its health check. Starting appends the output to the log, polls the new part for the bound port
 * and then asks /health until it answers 200. Stopping or killing waits for the process and clears
 * the pointer, after which it can be started again on the same data. One-off commands use the same
 * data, database and log, but not the extra options.
 */
#include "cloud_process.h"

#include "postgres_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <httplib.h>

#include <stdexcept>
#include <thread>

namespace brewnest::testing {

namespace {

QStringList to_qt(const std::vector<std::string> &args)
{
    QStringList list;
    for (const std::string &arg : args)
        list << QString::fromStdString(arg);
    return list;
}

} // namespace

// The log path is built from the member, since the parameter has been moved from by then;
// data_dir_ must therefore stay declared before log_path_. A folder "x/first" logs to
// "x/first.log". A null or empty binary selects this build's own.
CloudProcess::CloudProcess(std::string data_dir, std::string demo_password, const char *binary)
    : data_dir_(std::move(data_dir))
    , demo_password_(std::move(demo_password))
    , log_path_(data_dir_ + ".log")
    , binary_(binary && *binary ? binary : TW_CLOUD_BINARY)
{
    if (testing_on_postgresql())
        if (PostgresServer *server = PostgresServer::shared())
            database_url_ = server->new_database();
}

CloudProcess::~CloudProcess()
{
    stop();
}

std::string CloudProcess::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

long long CloudProcess::pid() const
{
    return process_ ? process_->processId() : 0;
}

// A log that does not exist yet reads as empty, which start() relies on the first time.
std::string CloudProcess::log() const
{
    QFile file(QString::fromStdString(log_path_));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Counts lines, not occurrences, so a line with the needle twice adds one. A last line still
// without its newline is counted too.
int CloudProcess::log_count(const std::string &needle) const
{
    const std::string text = log();
    int count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(start, end - start).find(needle) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

// Reads the whole log again on each pass. The count is checked before the deadline, so a needle
// already there succeeds even with a zero timeout.
bool CloudProcess::wait_for_log(const std::string &needle, int count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (log_count(needle) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CloudProcess::start(int port)
{
    // Call stop() or kill() before starting again. The pointer also stays set when a start fails
    // further down, so the destructor still ends that process.
    if (process_)
        throw std::runtime_error("tillowave-cloud is already running");
    QDir().mkpath(QString::fromStdString(data_dir_));
    // The log is kept across restarts, so the search below begins after the old text; otherwise it
    // would find the previous run's port.
    const std::size_t log_before = log().size();

    std::vector<std::string> args = { "--data", data_dir_, "--port", std::to_string(port) };
    if (!database_url_.empty())
        args.insert(args.end(), { "--database", database_url_ });
    args.insert(args.end(), options_.begin(), options_.end());
    process_ = new QProcess;
    if (!demo_password_.empty() && binary_ != TW_CLOUD_BINARY) {
        // Older builds take the password on the command line only.
        args.insert(args.end(), { "--demo", "--demo-password", demo_password_ });
    } else if (!demo_password_.empty()) {
        // Through the environment: the command line is readable by every local user.
        args.push_back("--demo");
        // Setting an environment replaces the inherited one, so the system's variables are copied
        // first. It takes effect only if set before the process starts.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TILLOWAVE_DEMO_PASSWORD"), QString::fromStdString(demo_password_));
        process_->setProcessEnvironment(environment);
    }
    process_->setStandardOutputFile(QString::fromStdString(log_path_), QIODevice::Append);
    process_->setStandardErrorFile(QString::fromStdString(log_path_), QIODevice::Append);
    process_->start(QString::fromStdString(binary_), to_qt(args));
    if (!process_->waitForStarted(10000))
        throw std::runtime_error("tillowave-cloud did not start");

    // The service prints the bound port, then must answer its health check.
    const std::string marker = "listening on http://127.0.0.1:";
    // One limit of 20 seconds covers both the wait for the port and the wait for the health check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    port_ = 0;
    while (port_ == 0) {
        const std::string fresh = log().substr(log_before);
        if (const std::size_t at = fresh.find(marker);
            at != std::string::npos && fresh.find('\n', at) != std::string::npos)
            port_ = std::stoi(fresh.substr(at + marker.size()));
        else if (process_->state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("tillowave-cloud did not come up: " + fresh);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    httplib::Client client("127.0.0.1", port_);
    while (true) {
        if (auto answer = client.Get("/health"); answer && answer->status == 200)
            return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("tillowave-cloud does not answer /health");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Does nothing when no process is held, so the destructor may follow an explicit stop. A process
// that ignores the request for 10 seconds is killed. port_ keeps its value, so a restart can ask
// for the same port.
void CloudProcess::stop()
{
    if (!process_)
        return;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    delete process_;
    process_ = nullptr;
}

void CloudProcess::kill()
{
    if (!process_)
        return;
    process_->kill();
    process_->waitForFinished(5000);
    delete process_;
    process_ = nullptr;
}

// Returns -1 when the command cannot start, runs longer than 30 seconds or crashes. Its output
// goes to the shared log, where log_count() finds it.
int CloudProcess::run_command(const std::vector<std::string> &args) const
{
    std::vector<std::string> all = { "--data", data_dir_ };
    if (!database_url_.empty())
        all.insert(all.end(), { "--database", database_url_ });
    all.insert(all.end(), args.begin(), args.end());
    QProcess command;
    command.setStandardOutputFile(QString::fromStdString(log_path_), QIODevice::Append);
    command.setStandardErrorFile(QString::fromStdString(log_path_), QIODevice::Append);
    command.start(QString::fromStdString(binary_), to_qt(all));
    if (!command.waitForFinished(30000))
        return -1;
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

} // namespace brewnest::testing
