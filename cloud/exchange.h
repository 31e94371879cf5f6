#pragma once
// One request and its answer, as the route handlers see them, and the table of routes.
// Refusals are thrown as Refusal and answered as {"detail": ...}.

#include "access.h"
#include "cloud_store.h"
#include "request_body.h"

#include <httplib.h>

#include <functional>
#include <string>

namespace brewnest::cloud {

// JSON bodies above this size are refused with 413; photo uploads have their own limit.
constexpr std::size_t MAX_JSON_BODY = 256 * 1024;
constexpr std::size_t MAX_PHOTO_BYTES = 2 * 1024 * 1024;
// What the server reads at most of any body (a photo and its multipart framing).
constexpr std::size_t MAX_PAYLOAD = MAX_PHOTO_BYTES + 64 * 1024;

class Exchange {
public:
    // `trusted_proxy`: the address of a reverse proxy whose X-Forwarded-For is believed.
    Exchange(const httplib::Request &req, httplib::Response &res, CloudStore &store,
        const std::string &trusted_proxy);

    const httplib::Request &req;
    httplib::Response &res;
    CloudStore &store;

    // Where the request came from: the peer, or the client a trusted proxy names.
    std::string client_address() const;
    // The n-th path parameter (1-based), URL-decoded by the server.
    std::string param(std::size_t n) const;
    // The bearer caller, checked on first use.
    const Caller &caller();
    // The caller's role in `shop_id`, refusing unless it grants `permission`.
    std::string require(const std::string &shop_id, Permission permission);
    // The JSON body; refuses 413 above MAX_JSON_BODY.
    RequestBody body() const;

    void reply(int status, const json &value);

private:
    const std::string &trusted_proxy_;
    std::optional<Caller> caller_;
};

using Handler = std::function<void(Exchange &)>;

class Router {
public:
    Router(httplib::Server &server, CloudStore &store, std::string trusted_proxy);
    void get(const std::string &pattern, Handler handler);
    void post(const std::string &pattern, Handler handler);
    void put(const std::string &pattern, Handler handler);
    void patch(const std::string &pattern, Handler handler);
    void del(const std::string &pattern, Handler handler);

private:
    httplib::Server::Handler wrap(Handler handler);

    httplib::Server &server_;
    CloudStore &store_;
    std::string trusted_proxy_;
};

// Route groups, one per concern.
void add_auth_routes(Router &router);
void add_shop_routes(Router &router);
void add_staff_routes(Router &router);
void add_menu_routes(Router &router);
void add_photo_routes(Router &router);
void add_receipt_routes(Router &router);
void add_sales_routes(Router &router);
void add_summary_routes(Router &router);

} // namespace brewnest::cloud
