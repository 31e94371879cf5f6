#pragma once
// Debian's nginx in front of service instances for tests: a test CA and a certificate for
// 127.0.0.1 made with openssl in a temporary folder, TLS on a free loopback port, the instances
// as one round-robin upstream, with request-size and time-out limits of its own.

#include <memory>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace brewnest::testing {

class TlsProxy {
public:
    // Why the proxy cannot run here (nginx or openssl missing); empty when it can.
    static std::string missing();

    explicit TlsProxy(const std::vector<int> &upstream_ports);
    ~TlsProxy();
    TlsProxy(const TlsProxy &) = delete;
    TlsProxy &operator=(const TlsProxy &) = delete;

    std::string base_url() const; // https://127.0.0.1:PORT
    int port() const { return port_; }
    // The test CA's certificate (PEM), for the client's CA bundle.
    std::string ca_file() const;

private:
    int openssl(const std::vector<std::string> &args) const;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess *nginx_ = nullptr;
    int port_ = 0;
};

} // namespace brewnest::testing
