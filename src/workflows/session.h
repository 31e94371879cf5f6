#pragma once
// The signed-in session below the widgets: the cloud client, shop and role of the window,
// login, resuming the stored session at start-up, logout, and the texts the window shows
// for them. Network calls block the calling (GUI) thread within the client's time-outs.

#include "db/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brewnest {

class ApiClient;
class LocalDB;

// Built-in base URL of the cloud service, used wherever the `api_url` setting is empty.
inline constexpr char DEFAULT_API_URL[] = BREWNEST_DEFAULT_API_URL;

// The shop name stored when the service's menu names none.
inline constexpr char FALLBACK_SHOP_NAME[] = "Tea Shop";

// What the login form submits.
struct LoginValues {
    std::string api_url;
    std::string shop_id;
    std::string username;
    std::string password;
};

// Between a shop's id and its name in the login form's shop list.
inline constexpr char SHOP_ENTRY_SEPARATOR[] = " \u2014 ";

// The form as submitted: blanks around the address, shop and user name dropped (the password
// stays as typed), and a shop entry "{id} — {name}" read as its id.
LoginValues login_values(const std::string &api_url, const std::string &shop, const std::string &username,
    const std::string &password);
// Shop, user name and password are all given.
bool login_values_complete(const LoginValues &values);

// The stored URL, or the built-in one when it is empty.
std::string api_url_or_default(const std::string &stored);
// The login form also replaces a stored address on "localhost" by the built-in one.
std::string login_form_api_url(const std::string &stored);

std::string login_status_text(const std::string &role, int pending);
std::string logout_status_text(int pending);
// Uploads are waiting but there is no session to send them with.
std::string sync_login_required_text(int pending);

struct WelcomeText {
    std::string text;
    std::string tooltip;
};
WelcomeText welcome_text(const LocalDB &db, const std::string &role);

// How the stored session came back at start-up.
enum class Resumed {
    no, // none stored, or the service refused its token: the login page
    online, // the service answered; the menu was downloaded
    offline, // the service could not be reached: billing goes on with the stored role and menu
};

// The status line of a session resumed without the service.
std::string offline_status_text();

class Session {
public:
    // The background sync asks the service for a changed menu at most this often.
    static constexpr std::int64_t MENU_CHECK_INTERVAL_MS = 5 * 60 * 1000;

    explicit Session(LocalDB &db);

    // The client handed to a sync run stays alive for that run even after logout.
    std::shared_ptr<ApiClient> api() const { return api_; }
    const std::string &shop_id() const { return shop_id_; }
    const std::string &role() const { return role_; }

    bool is_logged_in() const;
    bool is_owner() const;
    bool can_admin() const;
    // Trimmed `username` setting: the name stamped on bills and counter closes.
    std::string current_user() const;
    // Queued bill uploads plus queued voids.
    int pending_bill_count() const;

    // Stores the form's settings, signs in, keeps the token and the role, and downloads the
    // menu (a failed download is ignored). Raises with the user's message on refusal.
    void login(const LoginValues &values);
    // After any failure of a login, or when the service refuses the token: the token is
    // forgotten, in the store and the client. Queued uploads stay for the next login.
    void forget_token();
    // Takes up the session the last login left (address, token, shop, role) without asking
    // the service. True when it is a session (a token and a shop).
    bool load_stored();
    // Takes up the stored session. A service that cannot be reached keeps it (offline); only a
    // service that refuses the token (401, 403) drops it.
    Resumed resume();
    void logout();
    // Started offline and not yet heard from the service since.
    bool offline() const { return offline_; }
    void service_answered() { offline_ = false; }
    // No menu came from the service in the last five minutes (or none at all since start).
    bool menu_check_due() const;
    void menu_checked();
    // Why the last menu download was refused (a member of the service's menu broke the rule);
    // none when it was applied or failed for want of the service.
    const std::optional<std::string> &menu_refusal() const { return menu_refusal_; }

private:
    std::string stored_api_url() const;
    std::string ca_bundle() const;
    // Applies the shop's menu and receipt settings; any failure leaves the local menu. When
    // resuming, a refused token (401, 403) goes to the caller: it is the stored session's end.
    void download_menu(bool resuming);

    LocalDB &db_;
    std::shared_ptr<ApiClient> api_;
    std::string shop_id_;
    std::string role_ = DEFAULT_ROLE;
    std::optional<std::string> menu_refusal_;
    bool offline_ = false;
    std::optional<std::int64_t> menu_checked_ms_; // monotonic; none until a menu came
};

} // namespace brewnest
