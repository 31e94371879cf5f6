#include "workflows/session.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/roles.h"
#include "services/sync.h"

#include <exception>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

constexpr char FALLBACK_SHOP_NAME[] = "Tea Shop";

} // namespace

std::string api_url_or_default(const std::string &stored)
{
    return stored.empty() ? DEFAULT_API_URL : stored;
}

std::string login_form_api_url(const std::string &stored)
{
    return stored.empty() || stored.find("localhost") != std::string::npos ? DEFAULT_API_URL : stored;
}

std::string login_status_text(const std::string &role, int pending)
{
    std::string text = "Online — logged in as " + role;
    if (pending > 0)
        text += ". Syncing " + std::to_string(pending) + " bill(s)...";
    return text;
}

std::string logout_status_text(int pending)
{
    if (pending > 0)
        return "Signed out — " + std::to_string(pending) + " bill(s) waiting to sync after next login";
    return "Signed out";
}

WelcomeText welcome_text(const LocalDB &db, const std::string &role)
{
    std::string shop = db.get_setting("shop_name", "");
    if (shop.empty())
        shop = db.get_setting("shop_id", "");
    if (shop.empty())
        shop = "POS";
    const std::string user = db.get_setting("username", "");
    if (user.empty())
        return { shop, shop };
    std::string shown_role = QString::fromStdString(role.empty() ? "cashier" : role).toLower().toStdString();
    return { user + " · " + shop, user + " (" + shown_role + ") · " + shop };
}

Session::Session(LocalDB &db)
    : db_(db)
    , shop_id_(db.get_setting("shop_id", ""))
{
}

bool Session::is_logged_in() const
{
    return api_ && api_->has_token() && !shop_id_.empty();
}

bool Session::is_owner() const
{
    return is_owner_role(role_);
}

bool Session::can_admin() const
{
    return can_admin_role(role_);
}

std::string Session::current_user() const
{
    return QString::fromStdString(db_.get_setting("username", "")).trimmed().toStdString();
}

int Session::pending_bill_count() const
{
    return pending_upload_count(db_);
}

void Session::login(const LoginValues &values)
{
    // Stored before the service is asked, so a failed attempt is prefilled next time.
    db_.set_setting("api_url", values.api_url);
    db_.set_setting("shop_id", values.shop_id);
    db_.set_setting("username", values.username);
    shop_id_ = values.shop_id;
    api_ = std::make_shared<ApiClient>(values.api_url);

    const Json answer = api_->cashier_login(values.shop_id, values.username, values.password);
    db_.save_session_token(api_->token().value_or(std::string()));

    role_ = login_role(answer);
    db_.set_setting("pos_role", role_);

    download_menu(false);
}

void Session::abandon_login()
{
    db_.clear_session_token();
    if (api_)
        api_->set_token(std::nullopt);
}

bool Session::resume()
{
    const std::string url = api_url_or_default(db_.get_setting("api_url", ""));
    const std::optional<std::string> token = db_.load_session_token();
    shop_id_ = db_.get_setting("shop_id", "");
    api_ = std::make_shared<ApiClient>(url, token);
    role_ = db_.get_setting("pos_role", "");
    if (role_.empty())
        role_ = "cashier";

    if (token && !token->empty() && !shop_id_.empty() && api_->health()) {
        download_menu(true);
        return true;
    }
    api_ = std::make_shared<ApiClient>(url);
    db_.clear_session_token();
    return false;
}

void Session::logout()
{
    db_.clear_session_token();
    role_ = "cashier";
    db_.set_setting("pos_role", role_);
    api_ = std::make_shared<ApiClient>(api_url_or_default(db_.get_setting("api_url", "")));
}

void Session::download_menu(bool keep_stored_name)
{
    std::string fallback = keep_stored_name ? db_.get_setting("shop_name", "") : std::string();
    if (fallback.empty())
        fallback = FALLBACK_SHOP_NAME;
    try {
        brewnest::download_menu(*api_, db_, shop_id_, fallback);
    } catch (const std::exception &) {
        // Billing goes on with the local menu; the next login or start tries again.
    }
}

} // namespace brewnest
