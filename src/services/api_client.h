#pragma once
// Client of the cloud sales service: one method per request, each a single HTTP exchange on its
// own connection, answering with the decoded JSON body or raising ApiError with the user's text.

#include "services/api_error.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>

namespace brewnest {

struct HttpRequest;
struct HttpResponse;

class ApiClient {
public:
    using Json = nlohmann::ordered_json;

    // Time-outs in seconds, each for connecting and for any stretch without bytes moving.
    static constexpr long HEALTH_TIMEOUT = 3;
    static constexpr long LOOKUP_TIMEOUT = 8;
    static constexpr long REQUEST_TIMEOUT = 10;
    static constexpr long SLOW_REQUEST_TIMEOUT = 15;
    static constexpr long PHOTO_TIMEOUT = 30;
    // A broken service must not exhaust memory.
    static constexpr std::size_t MAX_JSON_ANSWER = 16u << 20;
    static constexpr std::size_t MAX_PHOTO_ANSWER = 16u << 20;

    // `ca_bundle`: see HttpRequest::ca_bundle.
    explicit ApiClient(
        std::string base_url, std::optional<std::string> token = std::nullopt, std::string ca_bundle = {});

    const std::string &base_url() const { return base_url_; }
    std::optional<std::string> token() const;
    void set_token(std::optional<std::string> token);
    bool has_token() const;

    bool health() const;
    Json shops_by_phone(const std::string &phone) const;
    Json fetch_summary(const std::string &shop_id, const std::string &period = "today") const;
    // Keeps the answer's access_token as the client's token.
    Json cashier_login(const std::string &shop_id, const std::string &username, const std::string &password);
    Json create_branch(const std::string &shop_name) const;
    Json owner_signup(const std::string &phone, const std::string &password, const std::string &shop_name,
        const std::string &timezone = "Asia/Kolkata") const;

    Json list_cashiers(const std::string &shop_id) const;
    Json create_cashier(const std::string &shop_id, const std::string &username, const std::string &password,
        const std::string &role = "cashier") const;
    Json update_cashier(const std::string &shop_id, const std::string &user_id,
        const std::optional<std::string> &role = std::nullopt,
        const std::optional<std::string> &password = std::nullopt) const;
    void delete_cashier(const std::string &shop_id, const std::string &user_id) const;

    Json fetch_menu(const std::string &shop_id) const;
    Json create_menu_item(const std::string &shop_id, const Json &payload) const;
    Json update_menu_item(const std::string &shop_id, const std::string &item_id, const Json &payload) const;
    Json delete_menu_item(const std::string &shop_id, const std::string &item_id) const;
    void upload_item_image(
        const std::string &shop_id, const std::string &item_id, const std::string &image_path) const;
    // Writes the photo to `dest` whole (folders created, an existing file replaced); nothing on error.
    void download_item_image(
        const std::string &shop_id, const std::string &item_id, const std::string &dest) const;
    void delete_item_image(const std::string &shop_id, const std::string &item_id) const;

    // The owner path first, the shop path when the owner path is not there (404/405).
    Json get_receipt_settings(const std::string &shop_id) const;
    Json update_receipt_settings(const std::string &shop_id, const std::optional<Json> &payload) const;

    Json sync_counter_close(const std::string &shop_id, const Json &payload) const;
    Json sync_bill(const std::string &shop_id, const Json &payload) const;
    // The same with the payload's JSON text as queued, sent as it stands; the answer is only
    // checked to be JSON.
    void sync_bill_text(const std::string &shop_id, const std::string &payload_text) const;
    Json void_bill(const std::string &shop_id, const std::string &local_id, const Json &payload) const;

private:
    HttpRequest _request(
        const std::string &method, const std::string &path, long timeout_seconds, bool bearer) const;
    Json _call(const std::string &method, const std::string &path, long timeout_seconds,
        const std::optional<Json> &body = std::nullopt) const;
    // Sends `body_text` as it stands; the answer when the service accepted it, else raises.
    HttpResponse _send_text(const std::string &method, const std::string &path, long timeout_seconds,
        std::optional<std::string> body_text) const;
    Json _receipt_settings(
        const std::string &method, const std::string &shop_id, const std::optional<Json> &body) const;

    std::string base_url_;
    std::string ca_bundle_;
    mutable std::mutex token_mutex_; // the GUI thread may log in while the sync worker posts
    std::optional<std::string> token_;
};

} // namespace brewnest
