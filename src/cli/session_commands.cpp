// Session commands of tillowave-cli: sign in as the window does, and push the upload queues with
// the stored session (a shop can empty its queue before a PC is switched off).

#include "cli/arguments.h"
#include "cli/command.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/roles.h"
#include "services/sync.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>
#include <optional>

namespace brewnest::cli {
namespace {

using Json = nlohmann::ordered_json;

// The credential store behind the session token works through Qt's event machinery.
class QtContext {
public:
    QtContext()
    {
        if (QCoreApplication::instance() == nullptr)
            app_.emplace(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[14] = "tillowave-cli";
    char *argv_[2] = { name_, nullptr };
    std::optional<QCoreApplication> app_;
};

// One line; only its line feed is dropped, so a password may hold spaces anywhere.
std::string read_password()
{
    std::string line;
    if (!std::getline(std::cin, line) || line.empty())
        throw UserError("no password on standard input");
    return line;
}

int run_login(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db", "--shop", "--user", "--api" }, 0);
    const std::string db_path = args.required("--db");
    const std::string shop_id = args.required("--shop");
    const std::string username = args.required("--user");
    const std::string password = read_password();

    QtContext qt;
    LocalDB store(db_path);
    std::string api_url = args.option("--api").value_or(store.get_setting("api_url", ""));
    if (api_url.empty())
        api_url = BREWNEST_DEFAULT_API_URL;
    // Stored before the service is asked, as the login page does.
    store.set_setting("api_url", api_url);
    store.set_setting("shop_id", shop_id);
    store.set_setting("username", username);

    ApiClient client(api_url);
    std::string role;
    try {
        const Json login = client.cashier_login(shop_id, username, password);
        store.save_session_token(client.token().value_or(std::string()));
        role = login_role(login);
        store.set_setting("pos_role", role);
    } catch (const std::exception &error) {
        store.clear_session_token();
        std::string message = error.what();
        std::replace(message.begin(), message.end(), '\n', ' ');
        std::cerr << message << std::endl;
        return 1;
    }
    try {
        download_menu(client, store, shop_id, "Tea Shop");
    } catch (const std::exception &) {
        // As at the counter: a failed menu download leaves the local menu in use.
    }
    out << "Online \u2014 logged in as " << role << "\n";
    return 0;
}

int run_sync(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db" }, 0);
    QtContext qt;
    LocalDB store(args.required("--db"));
    const std::string shop_id = store.get_setting("shop_id", "");
    const std::optional<std::string> token = store.load_session_token();
    if (shop_id.empty() || !token || token->empty()) {
        out << pending_upload_count(store) << " bill(s) not synced \u2014 login required\n";
        return 1;
    }
    std::string api_url = store.get_setting("api_url", "");
    if (api_url.empty())
        api_url = BREWNEST_DEFAULT_API_URL;
    const ApiClient client(api_url, token);
    const FlushResult result = flush_sync_queue(store, client, shop_id);
    out << flush_status_text(result, pending_upload_count(store)) << "\n";
    return 0;
}

const CommandRegistration login { { "login", "--db PATH --shop ID --user NAME [--api URL]",
    "sign in (password on standard input) and download the menu", run_login } };
const CommandRegistration sync { { "sync", "--db PATH",
    "upload the queued bills and voids with the stored session", run_sync } };

} // namespace
} // namespace brewnest::cli
