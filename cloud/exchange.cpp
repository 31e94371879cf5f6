/*
 * Binds route handlers to the HTTP server and gives each request an Exchange through which a
 * handler reads parameters, body and caller and writes its answer. The wrapper around a handler is
 * the one place where exceptions become responses, so handlers can throw at any depth.
 * Authentication is lazy: a route that never asks for the caller is not checked here.
 */
#include "exchange.h"

#include "core/utf8_text.h"

#include <iostream>

namespace brewnest::cloud {

Exchange::Exchange(
    const httplib::Request &req, httplib::Response &res, CloudStore &store, const std::string &trusted_proxy)
    : req(req)
    , res(res)
    , store(store)
    , trusted_proxy_(trusted_proxy)
{
}

std::string Exchange::client_address() const
{
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    // The header counts only when the direct peer is the configured proxy; from anyone else it is
    // ignored and the peer's own address is used.
    if (trusted_proxy_.empty() || req.remote_addr != trusted_proxy_ || forwarded.empty())
        return req.remote_addr;
    // The proxy appends the address it saw last.
    const std::size_t comma = forwarded.rfind(',');
    // For "a, b" this gives b; the entries before it were already in the header when it reached
    // the proxy.
    return trim(comma == std::string::npos ? forwarded : forwarded.substr(comma + 1));
}

std::string Exchange::param(std::size_t n) const
{
    // matches[0] is the whole path, hence parameters from 1; an index past the last group gives an
    // empty string.
    return n < req.matches.size() ? std::string(req.matches[n]) : "";
}

const Caller &Exchange::caller()
{
    // Kept for the rest of the request, so several permission checks authenticate once. If
    // authenticate throws, nothing is kept.
    if (!caller_)
        caller_ = authenticate(store, req);
    return *caller_;
}

std::string Exchange::require(const std::string &shop_id, Permission permission)
{
    // The caller is established before the permission is looked at. The cloud:: prefix is needed,
    // since a plain require would find this member.
    return cloud::require(caller(), store, shop_id, permission);
}

RequestBody Exchange::body() const
{
    if (req.body.size() > MAX_JSON_BODY)
        throw Refusal(413, "Request body too large");
    return RequestBody(req.body);
}

void Exchange::reply(int status, const json &value)
{
    res.status = status;
    res.set_content(value.dump(), "application/json");
}

Router::Router(httplib::Server &server, CloudStore &store, std::string trusted_proxy)
    : server_(server)
    , store_(store)
    , trusted_proxy_(std::move(trusted_proxy))
{
}

httplib::Server::Handler Router::wrap(Handler handler)
{
    // The router itself is gone once the routes are set up; the store lives as long as the server.
    return [&store = store_, proxy = trusted_proxy_, handler = std::move(handler)](
               const httplib::Request &req, httplib::Response &res) {
        // Exchange keeps a reference to the proxy string, which is why the lambda holds its own
        // copy.
        Exchange ex(req, res, store, proxy);
        try {
            handler(ex);
        } catch (const Refusal &refusal) {
            if (refusal.status() == 401)
                res.set_header("WWW-Authenticate", "Bearer");
            ex.reply(refusal.status(), { { "detail", refusal.detail() } });
        } catch (const std::exception &error) {
            // The cause goes to the log only; the client gets a fixed text that tells nothing of
            // the inside.
            std::cerr << "error: " << req.method << ' ' << req.path << ": " << error.what() << std::endl;
            ex.reply(500, { { "detail", "Internal server error" } });
        }
    };
}

void Router::get(const std::string &pattern, Handler handler)
{
    server_.Get(pattern, wrap(std::move(handler)));
}
void Router::post(const std::string &pattern, Handler handler)
{
    server_.Post(pattern, wrap(std::move(handler)));
}
void Router::put(const std::string &pattern, Handler handler)
{
    server_.Put(pattern, wrap(std::move(handler)));
}
void Router::patch(const std::string &pattern, Handler handler)
{
    server_.Patch(pattern, wrap(std::move(handler)));
}
void Router::del(const std::string &pattern, Handler handler)
{
    server_.Delete(pattern, wrap(std::move(handler)));
}

} // namespace brewnest::cloud
