/*
 * Runs a real nginx as a TLS front for a list of loopback ports. The constructor does all the work
 * in a fixed order: certificates, temp directories, configuration, process, then a poll until the
 * port answers. Failing to make the certificates, write the configuration or start nginx ends in a
 * std::runtime_error. Certificates, configuration and logs share one temporary directory, and the
 * port chosen there serves the configuration, the poll and base_url() alike. The destructor stops
 * nginx first, because the directory member goes away only after its body has run.
 */
#include "tls_proxy.h"

#include "free_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <httplib.h>

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace brewnest::testing {

namespace {

QString nginx_binary()
{
    // The sbin path is tried by name because an ordinary user's PATH, which findExecutable
    // searches, often leaves it out. An empty result means nginx was found nowhere, and missing()
    // tests for that.
    for (const char *path : { "/usr/sbin/nginx", "/usr/bin/nginx" })
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    return QStandardPaths::findExecutable(QStringLiteral("nginx"));
}

QString openssl_binary()
{
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

std::string upstream_servers(const std::vector<int> &ports)
{
    std::string lines;
    for (const int port : ports)
        lines += "        server 127.0.0.1:" + std::to_string(port) + " max_fails=1 fail_timeout=2s;\n";
    return lines;
}

} // namespace

std::string TlsProxy::missing()
{
    // nginx is checked first, so when both programs are absent only nginx is named.
    if (nginx_binary().isEmpty())
        return "nginx (Debian package nginx) is not installed";
    if (openssl_binary().isEmpty())
        return "openssl (Debian package openssl) is not installed";
    return {};
}

TlsProxy::TlsProxy(const std::vector<int> &upstream_ports)
    : dir_(std::make_unique<QTemporaryDir>())
{
    const std::string d = dir_->path().toStdString();
    // A CA of the test's own, and a certificate for 127.0.0.1 signed by it.
    const bool made = openssl({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                          "/CN=TilloWave test CA", "-keyout", d + "/ca.key", "-out", d + "/ca.crt" })
            == 0
        && openssl({ "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
               d + "/server.key", "-out", d + "/server.csr" })
            == 0
        &&
        [&] {
            // Signing a request does not copy extensions from it by default, so the address is
            // given in this file. Clients match an IP address against subjectAltName, not the CN.
            // The QFile closes when the lambda returns, so the text is on disk before the signing
            // step reads it.
            QFile ext(QString::fromStdString(d + "/server.ext"));
            return ext.open(QIODevice::WriteOnly)
                && ext.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n") > 0;
        }()
        && openssl({ "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.crt", "-CAkey", d + "/ca.key",
               "-CAcreateserial", "-days", "2", "-extfile", d + "/server.ext", "-out", d + "/server.crt" })
            == 0;
    // The && chain stops at the first failure, since each later step reads files that earlier ones
    // wrote.
    if (!made)
        throw std::runtime_error("openssl could not make the test certificates");

    port_ = free_loopback_port();
    // These match the *_temp_path lines below, which keep nginx out of system directories that a
    // normal user cannot write to.
    for (const char *temp : { "body", "proxy", "fastcgi", "uwsgi", "scgi" })
        QDir().mkpath(QString::fromStdString(d + "/" + temp));
    // Started as root, nginx would hand its workers to an unprivileged account that cannot enter
    // the owner-only temporary directory, hence "user root". "daemon off" keeps nginx in the
    // foreground, so the QProcess holds the real process and terminate() reaches it.
    const std::string config = std::string(::geteuid() == 0 ? "user root;\n" : "") + "worker_processes 1;\n"
        + "daemon off;\n" + "pid " + d + "/nginx.pid;\n" + "error_log " + d + "/error.log;\n"
        + "events { worker_connections 256; }\n" + "http {\n" + "    access_log " + d + "/access.log;\n"
        + "    client_body_temp_path " + d + "/body;\n" + "    proxy_temp_path " + d + "/proxy;\n"
        + "    fastcgi_temp_path " + d + "/fastcgi;\n" + "    uwsgi_temp_path " + d + "/uwsgi;\n"
        + "    scgi_temp_path " + d + "/scgi;\n" + "    upstream tillowave {\n"
        + upstream_servers(upstream_ports) + "    }\n" + "    server {\n"
        + "        listen 127.0.0.1:" + std::to_string(port_) + " ssl;\n" + "        ssl_certificate " + d
        + "/server.crt;\n" + "        ssl_certificate_key " + d + "/server.key;\n"
        + "        client_max_body_size 3m;\n" + "        client_header_timeout 10s;\n"
        + "        client_body_timeout 30s;\n" + "        send_timeout 30s;\n" + "        location / {\n"
        + "            proxy_pass http://tillowave;\n" + "            proxy_http_version 1.1;\n"
        + "            proxy_set_header Connection \"\";\n" + "            proxy_set_header Host $host;\n"
        + "            proxy_set_header X-Forwarded-For $remote_addr;\n"
        + "            proxy_connect_timeout 2s;\n" + "            proxy_read_timeout 30s;\n"
        + "            proxy_next_upstream error timeout;\n" + "        }\n" + "    }\n" + "}\n";
    QFile file(QString::fromStdString(d + "/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(config.data(), qint64(config.size())) != qint64(config.size()))
        throw std::runtime_error("cannot write nginx.conf");
    // Flushes the buffered text before nginx reads the file.
    file.close();

    nginx_ = new QProcess;
    nginx_->setProcessChannelMode(QProcess::MergedChannels);
    nginx_->setStandardOutputFile(QString::fromStdString(d + "/nginx.out"));
    // -e names the error log before the configuration is read, so a configuration error also lands
    // in the file quoted below.
    nginx_->start(nginx_binary(),
        { QStringLiteral("-p"), dir_->path(), QStringLiteral("-e"), QString::fromStdString(d + "/error.log"),
            QStringLiteral("-c"), QString::fromStdString(d + "/nginx.conf") });
    if (!nginx_->waitForStarted(10000))
        throw std::runtime_error("nginx did not start");
    // Ready once the TLS port accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        httplib::Client probe("127.0.0.1", port_);
        probe.set_connection_timeout(std::chrono::milliseconds(200));
        // Any HTTP answer counts, whatever its status, so the probe needs neither TLS nor the CA.
        if (probe.Get("/"))
            break; // a plain answer (400) from a TLS port: it listens
        if (nginx_->state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
            // The log goes into the exception because the temporary directory is removed when the
            // constructor throws.
            QFile log(QString::fromStdString(d + "/error.log"));
            log.open(QIODevice::ReadOnly);
            throw std::runtime_error("nginx did not come up: " + log.readAll().toStdString());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TlsProxy::~TlsProxy()
{
    if (nginx_) {
        // nginx gets five seconds to end by itself before it is killed.
        nginx_->terminate();
        if (!nginx_->waitForFinished(5000)) {
            nginx_->kill();
            nginx_->waitForFinished(2000);
        }
        delete nginx_;
    }
}

std::string TlsProxy::base_url() const
{
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::string TlsProxy::ca_file() const
{
    // The path is good only while this object lives, since the directory is removed with it.
    return dir_->filePath(QStringLiteral("ca.crt")).toStdString();
}

int TlsProxy::openssl(const std::vector<std::string> &args) const
{
    QStringList list;
    for (const std::string &arg : args)
        list << QString::fromStdString(arg);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl_binary(), list);
    // A program that cannot start or runs past a minute gives -1, as does a crash below, so
    // callers need only compare with 0.
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace brewnest::testing
