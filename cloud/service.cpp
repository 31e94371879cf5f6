/*
 * Sets up the HTTP server with its handlers and routes in the constructor, then serves between
 * bind and stop. The head handler notes when a request began, and the logger turns that into a
 * duration on the same thread.
 */
#include "service.h"

#include "exchange.h"

#include <chrono>
#include <mutex>

namespace brewnest::cloud {

namespace {

using Steady = std::chrono::steady_clock;

// Each request is handled on one worker thread from routing to logging.
thread_local std::optional<Steady::time_point> request_started;

const char *status_detail(int status)
{
    switch (status) {
    case 400:
        return "Bad request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Request body too large";
    case 414:
        return "URI too long";
    default:
        return status >= 500 ? "Internal server error" : "Request refused";
    }
}

std::mutex log_mutex;

} // namespace

// The store and the log are kept as references and must outlive the service. The logger holds
// this, so the object must stay where it was built.
CloudService::CloudService(CloudStore &store, std::ostream &log, const std::string &trusted_proxy)
    : store_(store)
    , log_(log)
{
    server_.set_payload_max_length(MAX_PAYLOAD);
    server_.set_head_handler([](const httplib::Request &, httplib::Response &) {
        request_started = Steady::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Refusals made by the server itself (unknown path, body too large) also carry a JSON detail.
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
            // A route that wrote its own body keeps it.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(json({ { "detail", status_detail(res.status) } }).dump(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_logger(
        [this](const httplib::Request &req, const httplib::Response &res) { log_request(req, res); });

    Router router(server_, store_, trusted_proxy);
    add_auth_routes(router);
    add_shop_routes(router);
    add_staff_routes(router);
    add_menu_routes(router);
    add_photo_routes(router);
    add_receipt_routes(router);
    add_sales_routes(router);
    add_summary_routes(router);
}

void CloudService::log_request(const httplib::Request &req, const httplib::Response &res)
{
    long long ms = 0;
    // Without a noted start the line shows 0ms.
    if (request_started)
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - *request_started).count();
    // Worker threads serve many requests, so a start left behind would be taken for a later one's.
    request_started.reset();
    // The path only: query strings and bodies may carry personal data.
    std::lock_guard<std::mutex> guard(log_mutex);
    log_ << req.method << ' ' << req.path << ' ' << res.status << ' ' << ms << "ms" << std::endl;
}

int CloudService::bind(const std::string &host, int port)
{
    return server_.bind(host, port);
}

// Needs a successful bind first, and blocks its thread, so stop has to come from another one.
bool CloudService::run()
{
    return server_.listen_after_bind();
}

void CloudService::stop()
{
    server_.stop();
}

} // namespace brewnest::cloud
