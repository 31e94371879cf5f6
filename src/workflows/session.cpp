/*
 * Keeps the signed-in user's shop, role and API client in step with the copies in the local store.
 * Login asks the service, while resume rebuilds the session from stored values; both then try to
 * download the menu, and a successful download sets the time of the next check. An unreachable
 * service leaves a resumed session usable offline, but a refused token ends it. The free functions
 * prepare form values and status texts.
 */
#include "workflows/session.h"

#include "core/clock.h"
#include "core/errors.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/roles.h"
#include "services/sync.h"

#include <exception>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

} // namespace

LoginValues login_values(const std::string &api_url, const std::string &shop, const std::string &username,
    const std::string &password)
{
    QString shop_id = QString::fromStdString(shop).trimmed();
    // A shop entry may carry more text after the separator; only the part before it is the id.
    // Text without a separator is used whole.
    const qsizetype separator = shop_id.indexOf(QString::fromUtf8(SHOP_ENTRY_SEPARATOR));
    if (separator >= 0)
        shop_id = shop_id.left(separator).trimmed();
    // The password alone is left untrimmed, since spaces can be part of it.
    return { QString::fromStdString(api_url).trimmed().toStdString(), shop_id.toStdString(),
        QString::fromStdString(username).trimmed().toStdString(), password };
}

bool login_values_complete(const LoginValues &values)
{
    return !values.shop_id.empty() && !values.username.empty() && !values.password.empty();
}

std::string api_url_or_default(const std::string &stored)
{
    return stored.empty() ? DEFAULT_API_URL : stored;
}

std::string login_form_api_url(const std::string &stored)
{
    // Unlike api_url_or_default, this also replaces a stored localhost address, but only for the
    // form; a resumed session still uses the address as stored.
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

std::string offline_status_text()
{
    return "Offline — billing on this PC; bills sync when the service is back";
}

std::string sync_login_required_text(int pending)
{
    return std::to_string(pending) + " bill(s) not synced — login required";
}

WelcomeText welcome_text(const LocalDB &db, const std::string &role)
{
    std::string shop = db.get_setting(SETTING_SHOP_NAME, "");
    if (shop.empty())
        shop = db.get_setting(SETTING_SHOP_ID, "");
    if (shop.empty())
        shop = "POS";
    const std::string user = db.get_setting(SETTING_USERNAME, "");
    if (user.empty())
        return { shop, shop };
    std::string shown_role
        = QString::fromStdString(role.empty() ? DEFAULT_ROLE : role).toLower().toStdString();
    // User "till1" with role "Cashier" at shop "Corner" gives "till1 · Corner" and "till1
    // (cashier) · Corner".
    return { user + " · " + shop, user + " (" + shown_role + ") · " + shop };
}

Session::Session(LocalDB &db)
    : db_(db)
    , shop_id_(db.get_setting(SETTING_SHOP_ID, ""))
{
}

bool Session::is_logged_in() const
{
    // The client does not exist until login or resume has run, so it is tested before its token.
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
    return QString::fromStdString(db_.get_setting(SETTING_USERNAME, "")).trimmed().toStdString();
}

int Session::pending_bill_count() const
{
    return db_.pending_upload_count();
}

void Session::login(const LoginValues &values)
{
    // Stored before the service is asked, so a failed attempt is prefilled next time.
    db_.set_setting(SETTING_API_URL, values.api_url);
    db_.set_setting(SETTING_SHOP_ID, values.shop_id);
    db_.set_setting(SETTING_USERNAME, values.username);
    shop_id_ = values.shop_id;
    offline_ = false;
    menu_checked_ms_.reset();
    // The new client starts without a token, so a failed login cannot leave the session signed in
    // with the previous one.
    api_ = std::make_shared<ApiClient>(values.api_url, std::nullopt, ca_bundle());

    const Json answer = api_->cashier_login(values.shop_id, values.username, values.password);
    // Reached only when the login call did not throw; the token is taken from the client, which
    // holds it after that call.
    db_.save_session_token(api_->token().value_or(std::string()));

    role_ = login_role(answer);
    db_.set_setting(SETTING_POS_ROLE, role_);

    download_menu(false);
}

// Both copies must go: is_logged_in looks at the client's token, and the next resume would load
// the stored one. The role and shop stay, unlike the role in logout.
void Session::forget_token()
{
    db_.clear_session_token();
    if (api_)
        api_->set_token(std::nullopt);
}

bool Session::load_stored()
{
    shop_id_ = db_.get_setting(SETTING_SHOP_ID, "");
    api_ = std::make_shared<ApiClient>(stored_api_url(), db_.load_session_token(), ca_bundle());
    // The role comes from the last login, because the service is not asked here.
    role_ = db_.setting_or(SETTING_POS_ROLE, DEFAULT_ROLE);
    return is_logged_in();
}

Resumed Session::resume()
{
    offline_ = false;
    menu_checked_ms_.reset();
    if (!load_stored()) {
        api_ = std::make_shared<ApiClient>(stored_api_url(), std::nullopt, ca_bundle());
        db_.clear_session_token();
        return Resumed::no;
    }
    // Every sale works offline, so a counter restarted without the internet must not lock.
    if (!api_->health()) {
        offline_ = true;
        return Resumed::offline;
    }
    try {
        download_menu(true);
    } catch (const ApiError &) {
        forget_token();
        return Resumed::no;
    }
    return Resumed::online;
}

bool Session::menu_check_due() const
{
    // With no check recorded, one is due at once. Monotonic time keeps the interval right when the
    // PC's clock is changed.
    return !menu_checked_ms_ || db_.clock().monotonic_ms() - *menu_checked_ms_ >= MENU_CHECK_INTERVAL_MS;
}

void Session::menu_checked()
{
    menu_checked_ms_ = db_.clock().monotonic_ms();
}

void Session::logout()
{
    offline_ = false;
    db_.clear_session_token();
    role_ = DEFAULT_ROLE;
    db_.set_setting(SETTING_POS_ROLE, role_);
    // Replacing the client drops its token, which turns is_logged_in false. The shop, username and
    // address stay stored for the next login.
    api_ = std::make_shared<ApiClient>(stored_api_url(), std::nullopt, ca_bundle());
}

std::string Session::ca_bundle() const
{
    return db_.get_setting(SETTING_API_CA_BUNDLE, "");
}

std::string Session::stored_api_url() const
{
    return api_url_or_default(db_.get_setting(SETTING_API_URL, ""));
}

void Session::download_menu(bool resuming)
{
    // The stored name is used only when resuming, because after a login it may belong to the shop
    // used before.
    std::string fallback = resuming ? db_.get_setting(SETTING_SHOP_NAME, "") : std::string();
    if (fallback.empty())
        fallback = FALLBACK_SHOP_NAME;
    menu_refusal_.reset();
    try {
        // The qualifier is needed: the plain name would find this member function instead of the
        // free one.
        brewnest::download_menu(*api_, db_, shop_id_, fallback);
        menu_checked();
    } catch (const UserError &error) {
        // The reason is kept for the caller and no check time is recorded, so a check that was due
        // stays due.
        menu_refusal_ = error.what();
    } catch (const ApiError &error) {
        // During login a refused token is swallowed like other failures; only resume acts on it.
        if (resuming && error.refuses_token())
            throw;
        // Billing goes on with the local menu; the background sync tries again.
    } catch (const std::exception &) {
        // Billing goes on with the local menu; the background sync tries again.
    }
}

} // namespace brewnest
