#pragma once
// The HTTP service: routes over a CloudStore, one log line per request, JSON refusals.

#include "cloud_store.h"
#include "http_server.h"

#include <httplib.h>

#include <ostream>
#include <string>

namespace brewnest::cloud {

class CloudService {
public:
    // `log` receives one line per request: method, path, status and milliseconds.
    // Requests from `trusted_proxy` (empty: none) are taken to come from their X-Forwarded-For.
    CloudService(CloudStore &store, std::ostream &log, const std::string &trusted_proxy = {});

    // Binds host:port (port 0 picks a free one); returns the bound port, or -1.
    int bind(const std::string &host, int port);
    // Serves until stop(); returns false when serving failed.
    bool run();
    void stop();

private:
    void log_request(const httplib::Request &req, const httplib::Response &res);

    CloudStore &store_;
    std::ostream &log_;
    HttpServer server_;
};

} // namespace brewnest::cloud
