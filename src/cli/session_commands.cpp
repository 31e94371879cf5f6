// Session commands of tillowave-cli: sign in through the window's session, and push the upload
// queues with the stored session (a shop can empty its queue before a PC is switched off).

#include "cli/arguments.h"
#include "cli/command.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/sync.h"
#include "workflows/session.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>
#include <optional>

namespace brewnest::cli {
namespace {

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
    const std::string shop = args.required("--shop");
    const std::string user = args.required("--user");
    const std::string password = read_password();

    QtContext qt;
    LocalDB store(db_path);
    // The address the login form would hold, unless one is given.
    const std::string api_url
        = args.option("--api").value_or(login_form_api_url(store.get_setting(SETTING_API_URL, "")));
    const LoginValues values = login_values(api_url, shop, user, password);
    if (!login_values_complete(values))
        throw UserError("shop, user name and password are required");

    Session session(store);
    try {
        session.login(values);
    } catch (const std::exception &error) {
        session.forget_token();
        std::string message = error.what();
        std::replace(message.begin(), message.end(), '\n', ' ');
        std::cerr << message << std::endl;
        return 1;
    }
    // Nothing is uploaded here: `sync` sends what is queued.
    out << login_status_text(session.role(), 0) << "\n";
    return 0;
}

int run_sync(const std::vector<std::string> &argv, std::ostream &out)
{
    const Arguments args = parse_arguments(argv, { "--db" }, 0);
    QtContext qt;
    LocalDB store(args.required("--db"));
    Session session(store);
    if (!session.load_stored()) {
        out << sync_login_required_text(session.pending_bill_count()) << "\n";
        return 1;
    }
    const FlushResult result = flush_sync_queue(store, *session.api(), session.shop_id());
    out << flush_status_text(result, session.pending_bill_count()) << "\n";
    // Scripts and schedulers see a run that left anything unsent as failed.
    return result.failed > 0 ? 1 : 0;
}

const CommandRegistration login { { "login", "--db PATH --shop ID --user NAME [--api URL]",
    "sign in (password on standard input) and download the menu", run_login } };
const CommandRegistration sync { { "sync", "--db PATH",
    "upload the queued bills and voids with the stored session", run_sync } };

} // namespace
} // namespace brewnest::cli
