/*
 * Runs one PostgreSQL server per test program by calling the installed command-line tools.
 * shared() finds their folder and constructs the server, whose constructor creates a data folder
 * and then starts it. new_database() runs createdb against that port and returns a URL. The tools
 * go through run(), which switches to an unprivileged user under root and reports failure as a
 * non-zero result. The destructor stops the server before dir_ removes the files.
 */
#include "postgres_server.h"

#include "free_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace brewnest::testing {

namespace {

// Debian keeps the server programs under /usr/lib/postgresql/<major>/bin; the newest wins.
std::string find_bin_dir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList majors = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would come before "16". Names that are not numbers
    // count as 0 and go last.
    std::sort(majors.begin(), majors.end(),
        [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &major : majors) {
        const QString bin = root.filePath(major + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin.toStdString();
    }
    return {};
}

} // namespace

bool testing_on_postgresql()
{
    return qgetenv("TW_TEST_STORAGE") == "postgresql";
}

std::string PostgresServer::missing()
{
    return find_bin_dir().empty() ? "PostgreSQL server binaries (Debian package postgresql) are not installed"
                                  : "";
}

PostgresServer *PostgresServer::shared()
{
    // Destroyed at program exit, which stops the server. If the constructor throws, this stays
    // empty and the next call tries again.
    static std::unique_ptr<PostgresServer> server;
    if (!server) {
        const std::string bin = find_bin_dir();
        if (bin.empty())
            return nullptr;
        server.reset(new PostgresServer(bin));
    }
    return server.get();
}

PostgresServer::PostgresServer(std::string bin_dir)
    : bin_dir_(std::move(bin_dir))
    , dir_(std::make_unique<QTemporaryDir>())
{
    // The data sits in a subfolder so that the log and the Unix socket can lie beside it.
    const std::string data = dir_->filePath(QStringLiteral("data")).toStdString();
    // The server refuses to run as root; the folder then belongs to "nobody", who runs it.
    if (::geteuid() == 0 && run("/bin/chown", { "nobody:", dir_->path().toStdString() }) != 0)
        throw std::runtime_error("cannot hand the PostgreSQL folder to nobody");
    std::string output;
    // Trust authentication needs no password, which is why the URL from new_database() holds only
    // a user name. --no-locale keeps sorting independent of the machine's settings.
    if (run(bin_dir_ + "/initdb",
            { "-D", data, "-U", "tillowave", "--auth=trust", "--no-locale", "-E", "UTF8" }, &output)
        != 0)
        throw std::runtime_error("initdb failed: " + output);
    port_ = free_loopback_port();
    // -k moves the Unix socket into the temporary folder, because the default socket folder may
    // not be writable for the user running the server.
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_->path().toStdString()
        + " -c listen_addresses=127.0.0.1 -c max_connections=200";
    // -w waits until the server is ready, so new_database() can be called right after
    // construction.
    if (run(bin_dir_ + "/pg_ctl",
            { "-D", data, "-l", dir_->filePath(QStringLiteral("server.log")).toStdString(), "-o", options,
                "-w", "start" },
            &output)
        != 0)
        throw std::runtime_error("pg_ctl start failed: " + output);
}

PostgresServer::~PostgresServer()
{
    // "fast" disconnects open sessions instead of waiting for them, and -w keeps the folder in
    // place until the server has ended.
    run(bin_dir_ + "/pg_ctl",
        { "-D", dir_->filePath(QStringLiteral("data")).toStdString(), "-m", "fast", "-w", "stop" });
}

std::string PostgresServer::new_database()
{
    // The third database of process 4120 is test_4120_3.
    const std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    std::string output;
    if (run(bin_dir_ + "/createdb",
            { "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "tillowave", name }, &output)
        != 0)
        throw std::runtime_error("createdb failed: " + output);
    return "postgresql://tillowave@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

int PostgresServer::run(
    const std::string &program, const std::vector<std::string> &args, std::string *output) const
{
    QStringList list;
    QString command = QString::fromStdString(program);
    // chown stays with root, as only root can give the folder away. Other programs become "runuser
    // -u nobody -- program args"; the "--" keeps runuser from taking options such as -D as its
    // own.
    if (::geteuid() == 0 && program != "/bin/chown") {
        list << QStringLiteral("-u") << QStringLiteral("nobody") << QStringLiteral("--") << command;
        command = QStringLiteral("/usr/sbin/runuser");
    }
    for (const std::string &arg : args)
        list << QString::fromStdString(arg);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The current folder may be closed to nobody, so the child gets one it can enter.
    process.setWorkingDirectory(dir_ ? dir_->path() : QDir::tempPath());
    process.start(command, list);
    // A program that cannot start or exceeds 60 seconds gives -1 and leaves `output` untouched.
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll().toStdString();
    // A crash has no usable exit code, so it also becomes -1 and callers need only compare with 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace brewnest::testing
