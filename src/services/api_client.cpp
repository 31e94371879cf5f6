/*
 * Turns each call into an HTTP exchange with the sales service and its answer into JSON or an
 * ApiError. Calls with no special needs go through _call and _send_text, which attach the bearer
 * token, run perform_request, refuse any status outside 200 to 299 and parse the body. Sign-in,
 * sign-up, phone lookup, menu reading, photos and receipt settings build their request with
 * _request themselves, because they treat a refusal or the body differently. The token is the only
 * member that changes after construction: a mutex guards it, and a successful cashier_login
 * replaces it for later requests.
 */
#include "services/api_client.h"

#include "core/json_text.h"
#include "core/utf8_text.h"
#include "services/http_transport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace brewnest {
namespace {

using Json = ApiClient::Json;

// Counted in code points, not bytes; keeps a long HTML error page from filling the message.
constexpr std::size_t ERROR_TEXT_CHARS = 300;

// One path segment. "." and ".." pass percent-encoding unchanged and would move the request to
// another path, so their dots are encoded too.
std::string seg(const std::string &text)
{
    if (text == "." || text == "..")
        return text == "." ? "%2E" : "%2E%2E";
    // A slash is encoded as well, so an id such as "a/b" becomes "a%2Fb" and stays one segment.
    return url_escape(text);
}

// Only an answer of 200 to 299 is an accepted request: a redirect (which is never followed) or any
// other status has not done what was asked.
bool is_success(long status)
{
    return status >= 200 && status <= 299;
}

// A token goes into a request header: visible ASCII only, so it can never add a header line.
bool is_header_safe_token(const std::string &token)
{
    // Space and control characters fail the first comparison. Bytes from 0x80 up fail one of the
    // two whether char is signed (negative) or unsigned (above 0x7f).
    return !token.empty()
        && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::string shop_path(const std::string &shop_id)
{
    return "/api/v1/shops/" + seg(shop_id);
}
std::string owner_shop_path(const std::string &shop_id)
{
    return "/api/v1/owner/shops/" + seg(shop_id);
}
std::string item_path(const std::string &shop_id, const std::string &item_id)
{
    // Shop "7" and item "a b" give /api/v1/shops/7/menu/items/a%20b.
    return shop_path(shop_id) + "/menu/items/" + seg(item_id);
}

std::string status_text(long status)
{
    return "HTTP " + std::to_string(status);
}

// Strict parse for accepted answers. An empty body is a parse error too, so calls that may get no
// content must not come through here. The error carries the answer's own status, so an ApiError
// can hold 200.
Json decode(const HttpResponse &response)
{
    try {
        return Json::parse(response.body);
    } catch (const Json::parse_error &error) {
        throw ApiError(error.what(), response.status);
    }
}

std::optional<Json> try_decode(const std::string &body)
{
    // With exceptions switched off, a bad body comes back as a discarded value. Refusals are often
    // not JSON, and a throw here would hide the real status. The body "null" is valid and gives a
    // filled optional holding a JSON null.
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// Text form of a `detail` member: text as it stands, anything else as its JSON.
std::string detail_text(const Json &object)
{
    const auto found = object.find("detail");
    // A null `detail` counts as missing, so callers see one empty string for both cases.
    if (found == object.end() || found->is_null())
        return {};
    return found->is_string() ? found->get<std::string>() : to_json_text(*found);
}

// The common refusal: "HTTP {status}: " and the start of the answer, with the service's
// `detail` kept apart for the screens.
void raise_for_status(const HttpResponse &response)
{
    if (is_success(response.status))
        return;
    // A 404 with {"detail":"No shop"} raises the message HTTP 404: {"detail":"No shop"} and the
    // detail "No shop", which shown_message prefers. A body that is not a JSON object leaves the
    // detail empty, and the message is shown instead.
    const std::optional<Json> body = try_decode(response.body);
    throw ApiError(status_text(response.status) + ": " + left_code_points(response.body, ERROR_TEXT_CHARS),
        response.status,
        body && body->is_object() ? left_code_points(detail_text(*body), ERROR_TEXT_CHARS) : std::string());
}

bool is_blank(const std::string &text)
{
    return trim(text).empty();
}

} // namespace

ApiClient::ApiClient(std::string base_url, std::optional<std::string> token, std::string ca_bundle)
    : base_url_(std::move(base_url))
    , ca_bundle_(std::move(ca_bundle))
    , token_(std::move(token))
{
    // Paths start with a slash, so one left here would double it in every URL. The empty check
    // comes first because back() on an empty string is undefined.
    while (!base_url_.empty() && base_url_.back() == '/')
        base_url_.pop_back();
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces the token.
std::optional<std::string> ApiClient::token() const
{
    std::lock_guard<std::mutex> lock(token_mutex_);
    return token_;
}

void ApiClient::set_token(std::optional<std::string> token)
{
    std::lock_guard<std::mutex> lock(token_mutex_);
    // Both nullopt and an empty string leave the client signed out: has_token and _request treat
    // them alike.
    token_ = std::move(token);
}

bool ApiClient::has_token() const
{
    std::lock_guard<std::mutex> lock(token_mutex_);
    return token_ && !token_->empty();
}

HttpRequest ApiClient::_request(
    const std::string &method, const std::string &path, long timeout_seconds, bool bearer) const
{
    HttpRequest request;
    request.method = method;
    request.url = base_url_ + path;
    request.timeout_seconds = timeout_seconds;
    // The default cap for every request; download_item_image sets its own before sending.
    request.max_answer_bytes = MAX_JSON_ANSWER;
    request.ca_bundle = ca_bundle_;
    if (bearer) {
        // Read once per request: a login that happens meanwhile affects later requests only. With
        // no token the request still goes out, without the header, and the service decides.
        const std::optional<std::string> current = token();
        if (current && !current->empty())
            request.headers.push_back("Authorization: Bearer " + *current);
    }
    return request;
}

Json ApiClient::_call(const std::string &method, const std::string &path, long timeout_seconds,
    const std::optional<Json> &body) const
{
    // No body stays nullopt rather than becoming the text "null", so the transport adds neither
    // content nor a Content-Type header.
    return decode(_send_text(method, path, timeout_seconds,
        body ? std::optional<std::string>(to_json_text(*body)) : std::nullopt));
}

HttpResponse ApiClient::_send_text(const std::string &method, const std::string &path, long timeout_seconds,
    std::optional<std::string> body_text) const
{
    HttpRequest request = _request(method, path, timeout_seconds, true);
    request.body = std::move(body_text);
    HttpResponse response = perform_request(request);
    // Must come before the return: callers take any response they receive as accepted.
    raise_for_status(response);
    return response;
}

bool ApiClient::health() const
{
    try {
        // Sent without the token, so an expired session does not make the service look down. The
        // time-out covers connecting and then the exchange again, so a slow server can hold the
        // caller for about 6 seconds. Only 200 counts; a 204 gives false.
        return perform_request(_request("GET", "/health", HEALTH_TIMEOUT, false)).status == 200;
    } catch (const std::exception &) {
        return false;
    }
}

Json ApiClient::shops_by_phone(const std::string &phone) const
{
    // Escaping matters for a leading "+", which becomes %2B; a bare plus in a query is commonly
    // read as a space.
    HttpRequest request
        = _request("GET", "/api/v1/auth/shops-by-phone?phone=" + url_escape(phone), LOOKUP_TIMEOUT, false);
    const HttpResponse response = perform_request(request);
    // Any refusal looks like "no shops found". A failed connection or an accepted answer that is
    // not JSON still raises.
    if (!is_success(response.status))
        return Json::array();
    return decode(response);
}

Json ApiClient::fetch_summary(const std::string &shop_id, const std::string &period) const
{
    // A query value, not a path segment, so url_escape is enough and dots need no extra encoding.
    return _call("GET", owner_shop_path(shop_id) + "/summary?period=" + url_escape(period), REQUEST_TIMEOUT);
}

Json ApiClient::cashier_login(
    const std::string &shop_id, const std::string &username, const std::string &password)
{
    static const std::string FAILED = "Login failed. Please try again.";
    HttpRequest request = _request("POST", "/api/v1/auth/cashier/login", REQUEST_TIMEOUT, false);
    request.body
        = to_json_text(Json { { "shop_id", shop_id }, { "username", username }, { "password", password } });
    HttpResponse response;
    try {
        response = perform_request(request);
    } catch (const ApiError &) {
        // Replaces the transport's technical text; the status stays 0 because there is no answer
        // to report.
        throw ApiError("Cannot reach the server. Check the internet connection.");
    }
    // Tested before the general refusal so that this wording wins over any `detail` in the answer.
    if (response.status == 401)
        throw ApiError("Wrong shop, username, or password.", response.status);
    if (!is_success(response.status)) {
        const std::optional<Json> body = try_decode(response.body);
        if (body && body->is_object()) {
            const auto detail = body->find("detail");
            // Only a non-blank string is shown to the cashier; a list or object, as validation
            // errors may send, falls through to FAILED.
            if (detail != body->end() && detail->is_string() && !is_blank(detail->get<std::string>()))
                throw ApiError(trim(detail->get<std::string>()), response.status);
        }
        throw ApiError(FAILED, response.status);
    }
    // Without a token there is no session to keep, whatever else the answer says.
    std::optional<Json> data = try_decode(response.body);
    // try_decode is used instead of decode so that a malformed answer gives FAILED and not the
    // parser's message.
    if (!data || !data->is_object())
        throw ApiError(FAILED, response.status);
    const auto access = data->find("access_token");
    if (access == data->end() || !access->is_string() || !is_header_safe_token(access->get<std::string>()))
        throw ApiError(FAILED, response.status);
    // Stored only after every check has passed, so a failed login leaves the previous token in
    // place.
    set_token(access->get<std::string>());
    // The explicit move is needed because the value sits inside an optional. `access` points into
    // it and must not be used afterwards.
    return std::move(*data);
}

Json ApiClient::create_branch(const std::string &shop_name) const
{
    // A brace list whose elements are all pairs starting with a string becomes a JSON object, here
    // with one key.
    return _call("POST", "/api/v1/owner/shops", SLOW_REQUEST_TIMEOUT, Json { { "shop_name", shop_name } });
}

Json ApiClient::owner_signup(const std::string &phone, const std::string &password,
    const std::string &shop_name, const std::string &timezone) const
{
    HttpRequest request = _request("POST", "/api/v1/auth/owner/signup", SLOW_REQUEST_TIMEOUT, false);
    // The phone number travels under the key "email", and the shop name fills both "shop_name" and
    // "name".
    request.body = to_json_text(Json { { "email", phone }, { "password", password },
        { "shop_name", shop_name }, { "name", shop_name }, { "timezone", timezone } });
    const HttpResponse response = perform_request(request);
    if (!is_success(response.status)) {
        std::string message = response.body;
        // A prefix test, so "application/json; charset=utf-8" matches too. JSON with a `detail`
        // shows that text, JSON without one ends as "HTTP 409" or the like, and an unparsable body
        // is kept as it came.
        if (response.content_type.rfind("application/json", 0) == 0) {
            const std::optional<Json> body = try_decode(response.body);
            if (body)
                message = body->is_object() ? detail_text(*body) : std::string();
        }
        throw ApiError(message.empty() ? status_text(response.status) : message, response.status);
    }
    return decode(response);
}

Json ApiClient::list_cashiers(const std::string &shop_id) const
{
    return _call("GET", owner_shop_path(shop_id) + "/cashiers", REQUEST_TIMEOUT);
}

Json ApiClient::create_cashier(const std::string &shop_id, const std::string &username,
    const std::string &password, const std::string &role) const
{
    return _call("POST", owner_shop_path(shop_id) + "/cashiers", REQUEST_TIMEOUT,
        Json { { "username", username }, { "password", password },
            { "role", role.empty() ? "cashier" : role } });
}

Json ApiClient::update_cashier(const std::string &shop_id, const std::string &user_id,
    const std::optional<std::string> &role, const std::optional<std::string> &password) const
{
    // Only the given fields are sent, so an omitted role or password is not mentioned to the
    // service. Starting from an object makes the body {} and not null when both are absent.
    Json body = Json::object();
    if (role)
        body["role"] = *role;
    if (password)
        body["password"] = *password;
    return _call("PATCH", owner_shop_path(shop_id) + "/cashiers/" + seg(user_id), REQUEST_TIMEOUT, body);
}

void ApiClient::delete_cashier(const std::string &shop_id, const std::string &user_id) const
{
    const HttpResponse response = perform_request(
        _request("DELETE", owner_shop_path(shop_id) + "/cashiers/" + seg(user_id), REQUEST_TIMEOUT, true));
    // The body is not decoded, so an empty 204 answer is a success here.
    raise_for_status(response);
}

Json ApiClient::fetch_menu(const std::string &shop_id) const
{
    const HttpResponse response
        = perform_request(_request("GET", shop_path(shop_id) + "/menu", REQUEST_TIMEOUT, true));
    // The message names the shop instead of quoting the answer, for example "HTTP 404 error for
    // the menu of shop 7".
    if (!is_success(response.status))
        throw ApiError(
            status_text(response.status) + " error for the menu of shop " + shop_id, response.status);
    return decode(response);
}

Json ApiClient::create_menu_item(const std::string &shop_id, const Json &payload) const
{
    return _call("POST", shop_path(shop_id) + "/menu/items", REQUEST_TIMEOUT, payload);
}

Json ApiClient::update_menu_item(
    const std::string &shop_id, const std::string &item_id, const Json &payload) const
{
    return _call("PATCH", item_path(shop_id, item_id), REQUEST_TIMEOUT, payload);
}

Json ApiClient::delete_menu_item(const std::string &shop_id, const std::string &item_id) const
{
    return _call("DELETE", item_path(shop_id, item_id), REQUEST_TIMEOUT);
}

void ApiClient::upload_item_image(
    const std::string &shop_id, const std::string &item_id, const std::string &image_path) const
{
    HttpRequest request = _request("PUT", item_path(shop_id, item_id) + "/image", PHOTO_TIMEOUT, true);
    // The part is named after the item and declared JPEG whatever the local file is called; its
    // bytes are sent unconverted. perform_request opens the file and raises if it cannot.
    request.file = FilePart { "file", item_id + ".jpg", "image/jpeg", image_path };
    raise_for_status(perform_request(request));
}

void ApiClient::download_item_image(
    const std::string &shop_id, const std::string &item_id, const std::string &dest) const
{
    HttpRequest request = _request("GET", item_path(shop_id, item_id) + "/image", PHOTO_TIMEOUT, true);
    request.max_answer_bytes = MAX_PHOTO_ANSWER;
    const HttpResponse response = perform_request(request);
    // Checked before the disk is touched, so a refusal leaves an existing photo as it was.
    raise_for_status(response);

    const QString target = QString::fromStdString(dest);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw ApiError("Cannot create the folder of " + dest);
    // Written to a temporary file and renamed over the target, so a reader never sees half a photo.
    QSaveFile file(target);
    // The order matters: only commit() replaces the target, and without it QSaveFile discards the
    // temporary file. Comparing the written count with the size catches both -1 and a short write.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(response.body.data(), static_cast<qint64>(response.body.size()))
            != static_cast<qint64>(response.body.size())
        || !file.commit())
        throw ApiError("Cannot write " + dest + ": " + file.errorString().toStdString());
}

void ApiClient::delete_item_image(const std::string &shop_id, const std::string &item_id) const
{
    raise_for_status(
        perform_request(_request("DELETE", item_path(shop_id, item_id) + "/image", REQUEST_TIMEOUT, true)));
}

Json ApiClient::_receipt_settings(
    const std::string &method, const std::string &shop_id, const std::optional<Json> &body) const
{
    const std::string candidates[]
        = { owner_shop_path(shop_id) + "/receipt-settings", shop_path(shop_id) + "/receipt-settings" };
    std::string message;
    long status = 0;
    // Each pass overwrites message and status, so the last refusal is reported: 404 on the owner
    // path, then 403 on the shop path, raises the 403. A transport failure leaves the loop at
    // once, without trying the second path.
    for (const std::string &path : candidates) {
        HttpRequest request = _request(method, path, REQUEST_TIMEOUT, true);
        if (body)
            request.body = to_json_text(*body);
        const HttpResponse response = perform_request(request);
        if (is_success(response.status))
            return decode(response);
        status = response.status;
        const std::optional<Json> decoded = try_decode(response.body);
        if (!decoded)
            message = left_code_points(response.body, ERROR_TEXT_CHARS);
        else
            message = decoded->is_object() ? detail_text(*decoded) : std::string();
        if (message.empty())
            message = status_text(response.status);
        // Other refusals are final: a 403 on the owner path must not be retried on the shop path.
        if (response.status != 404 && response.status != 405)
            break;
    }
    throw ApiError(message, status);
}

Json ApiClient::get_receipt_settings(const std::string &shop_id) const
{
    return _receipt_settings("GET", shop_id, std::nullopt);
}

Json ApiClient::update_receipt_settings(const std::string &shop_id, const std::optional<Json> &payload) const
{
    // An absent, null or empty payload is sent as {}, so the PUT always has a JSON body.
    Json body = payload && !payload->empty() ? *payload : Json::object();
    return _receipt_settings("PUT", shop_id, body);
}

Json ApiClient::sync_counter_close(const std::string &shop_id, const Json &payload) const
{
    return _call("POST", shop_path(shop_id) + "/counter-close/sync", SLOW_REQUEST_TIMEOUT, payload);
}

Json ApiClient::sync_bill(const std::string &shop_id, const Json &payload) const
{
    return _call("POST", shop_path(shop_id) + "/bills/sync", REQUEST_TIMEOUT, payload);
}

void ApiClient::sync_bill_text(const std::string &shop_id, const std::string &payload_text) const
{
    // The stored text is not parsed first, so malformed JSON is left for the service to refuse.
    const HttpResponse response
        = _send_text("POST", shop_path(shop_id) + "/bills/sync", REQUEST_TIMEOUT, payload_text);
    // Checked without building the value nobody reads; decoding then tells what is wrong.
    if (!Json::accept(response.body))
        decode(response);
}

Json ApiClient::void_bill(const std::string &shop_id, const std::string &local_id, const Json &payload) const
{
    return _call("POST", shop_path(shop_id) + "/bills/" + seg(local_id) + "/void", REQUEST_TIMEOUT, payload);
}

} // namespace brewnest
