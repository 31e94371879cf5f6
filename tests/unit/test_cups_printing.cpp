// Raw jobs through a CUPS scheduler of the test's own: cupsd from a temporary folder with its own
// configuration, port and socket, a raw queue whose device is a loopback printer, and the job's
// bytes arriving there unchanged. Skipped only where cupsd is not installed.

#include "services/escpos.h"
#include "services/printer.h"
#include "services/spooler.h"

#include "free_port.h"
#include "loopback_printer.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace brewnest;
using brewnest::testing::free_loopback_port;
using brewnest::testing::LoopbackPrinter;
using brewnest::testing::TempDir;

namespace {

// Searches just these folders and not PATH, since the sbin folders are often missing from an
// ordinary user's PATH. An empty result means not found, and SetUp uses that to skip.
QString sbin_program(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/bin") });
}

// The file is closed when the function returns, so its bytes are written out before cupsd is
// started on it. ASSERT_TRUE requires the void return type.
void write_file(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.toUtf8());
}

// cupsd in the foreground on a socket and a loopback port of its own, every file in `root`.
class Scheduler {
public:
    explicit Scheduler(const QString &root)
        : root_(root)
        , socket_(root + QStringLiteral("/cups.sock"))
    {
    }
    // Asks cupsd to stop and gives it five seconds before killing it; the last wait collects the
    // process after a kill. For a skipped test the process was never started, and these calls have
    // nothing to act on.
    ~Scheduler()
    {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(5000))
            cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }

    const QString &socket() const { return socket_; }

    void start()
    {
        // These are the folders that cups-files.conf below refers to.
        for (const char *sub : { "etc", "spool", "tmp", "cache", "state", "log" })
            ASSERT_TRUE(QDir().mkpath(root_ + QLatin1Char('/') + QLatin1String(sub)));
        // Run as root, cupsd hands jobs to backends as the lp user, who must reach the spool.
        QFile::setPermissions(root_,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Access is open to everyone, and the default policy is replaced, so that lpadmin can
        // create a queue without a password. retry-job keeps a job that could not be delivered in
        // the queue for another try, which the test with the refusing port depends on.
        write_file(root_ + QStringLiteral("/etc/cupsd.conf"),
            QStringLiteral("LogLevel warn\n"
                           "Listen %1\n"
                           "Listen 127.0.0.1:%2\n"
                           "Browsing Off\n"
                           "WebInterface No\n"
                           "DefaultAuthType None\n"
                           "ErrorPolicy retry-job\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                           "  </Limit>\n</Policy>\n")
                .arg(socket_)
                .arg(free_loopback_port()));
        // The one argument replaces each %1, which keeps spool, state and logs inside the test's
        // folder. Only the programs and data files of the installed CUPS are taken from the
        // system, among them the socket backend.
        write_file(root_ + QStringLiteral("/etc/cups-files.conf"),
            QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                           "StateDir %1/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                           "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                           "PageLog %1/log/page_log\nPrintcap %1/printcap\nFileDevice No\n")
                .arg(root_));
        cupsd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -f cupsd stays in the foreground and remains the child of this QProcess; a daemon
        // that detached itself could not be stopped by the destructor.
        cupsd_.start(sbin_program("cupsd"),
            { QStringLiteral("-f"), QStringLiteral("-c"), root_ + QStringLiteral("/etc/cupsd.conf"),
                QStringLiteral("-s"), root_ + QStringLiteral("/etc/cups-files.conf") });
        ASSERT_TRUE(cupsd_.waitForStarted(5000));
        // A started process is not yet listening, so the socket file is polled every 50 ms for up
        // to 15 seconds. Without the wait, lpadmin could run before there is anything to connect
        // to.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!QFileInfo::exists(socket_) && std::chrono::steady_clock::now() < deadline
            && cupsd_.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(QFileInfo::exists(socket_))
            << "cupsd did not start; see " << root_.toStdString() << "/log";
    }

    // A raw queue (no driver) sending to `device`, enabled and accepting jobs.
    void add_raw_queue(const QString &name, const QString &device)
    {
        QProcess lpadmin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the environment of lpadmin alone, so the queue is created in this scheduler and
        // not in the one of the machine.
        env.insert(QStringLiteral("CUPS_SERVER"), socket_);
        lpadmin.setProcessEnvironment(env);
        lpadmin.setProcessChannelMode(QProcess::MergedChannels);
        // The place of -E matters: after -p it enables the queue and lets it accept jobs, before
        // -p it would ask for encryption.
        lpadmin.start(sbin_program("lpadmin"),
            { QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), device });
        ASSERT_TRUE(lpadmin.waitForFinished(15000));
        // The channels are merged, so what lpadmin wrote to its error output appears in the
        // failure text.
        ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAll().toStdString();
    }

private:
    QString root_;
    QString socket_;
    QProcess cupsd_;
};

class CupsPrinting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so no scheduler is started and the test body does not
        // run.
        if (sbin_program("cupsd").isEmpty() || sbin_program("lpadmin").isEmpty())
            GTEST_SKIP() << "cupsd or lpadmin is not installed (Debian package cups)";
        // A failed assertion in start() returns from start() alone, but GoogleTest then leaves out
        // the test body because SetUp had a fatal failure.
        scheduler.start();
        // libcups keeps the server it first read for the thread; each test has a new one.
        cupsSetServer(scheduler.socket().toUtf8().constData());
    }

    // The order of these members matters. The scheduler is built from the path of dir, and being
    // declared last it is destroyed first, so cupsd has stopped before its folder goes away.
    TempDir dir;
    Scheduler scheduler { QString::fromStdString(dir.path()) };
};

TEST_F(CupsPrinting, ARawQueueDeliversTheJobUnchanged)
{
    LoopbackPrinter printer;
    scheduler.add_raw_queue(
        QStringLiteral("Counter_TM"), QStringLiteral("socket://127.0.0.1:%1").arg(printer.port()));
    // Holds because the scheduler is new for this test: one of the machine's own queues in this
    // list would mean that libcups asked the wrong server.
    EXPECT_EQ(list_printers(), std::vector<std::string> { "Counter_TM" });

    PrintSettings settings;
    settings.target = parse_printer_setting("Counter_TM");
    settings.open_drawer = true;
    const std::string text = "Masala Tea x2    40.00\nTOTAL            40.00";
    const PrintResult result = print_with(settings, text, "");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "Printed on Counter_TM");
    // The bytes received must equal what build_escpos makes of the same text, so a filter that
    // changed or wrapped the job on its way would show here.
    EXPECT_EQ(printer.connections(1).at(0), build_escpos(text, true, true));
}

TEST_F(CupsPrinting, AJobThePrinterDoesNotTakeWaitsInTheQueue)
{
    // Lives until the end of the test, which keeps the queue's device address refusing connections
    // throughout.
    brewnest::testing::RefusingPort gone;
    scheduler.add_raw_queue(
        QStringLiteral("Kitchen"), QStringLiteral("socket://127.0.0.1:%1").arg(gone.port()));
    PrintSettings settings;
    settings.target = parse_printer_setting("Kitchen");
    const PrintResult result = print_with(settings, "Tea", "");
    EXPECT_TRUE(result.ok) << "the queue holds the job: printing it again would print it twice";
    // rfind with position 0 yields 0 only when the message starts with this text, so the wording
    // after it is left open.
    EXPECT_EQ(result.message.rfind("Sent to Kitchen; it waits in the queue", 0), 0u) << result.message;

    // A name without a queue is a real failure, in contrast to the waiting job above: nothing has
    // taken the text, so ok must be false.
    settings.target = parse_printer_setting("Nowhere");
    const PrintResult missing = print_with(settings, "Tea", "Receipt saved to file.");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message.rfind("Printer not ready (Nowhere): ", 0), 0u) << missing.message;
}

} // namespace
