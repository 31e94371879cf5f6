// tillowave-cloud: the reference cloud sales service on one machine.

#include "cloud_store.h"
#include "command_line.h"
#include "credentials.h"
#include "demo_seed.h"
#include "service.h"
#include "stop_signal.h"

#include "sql.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

using namespace brewnest::cloud;

namespace {

// Returns the process's exit code. The count is of matched rows, so disabling a shop that is
// already disabled succeeds and only an unknown id gives 2.
int set_shop_active(CloudStore &store, const std::string &shop_id, bool active)
{
    const int changed = store.write([&](Database &db) {
        return execute(db, "UPDATE shops SET is_active = ? WHERE id = ?", active ? 1 : 0, shop_id);
    });
    if (changed == 0) {
        std::cerr << "tillowave-cloud: no shop " << shop_id << std::endl;
        return 2;
    }
    std::cout << "shop " << shop_id << (active ? " enabled" : " disabled") << std::endl;
    return 0;
}

// A stop asked for by a signal reaches the service once it exists; the signals are taken
// before the store starts its thread, so that no other thread receives them.
class ServiceStop {
public:
    void request()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Recorded even with no service attached, so that a later attach learns of it.
        requested_ = true;
        if (service_)
            service_->stop();
    }
    // False when a stop came first.
    bool attach(CloudService *service)
    {
        // Under the mutex a stop comes either before this, and is reported as false, or after it,
        // and reaches the service directly.
        std::lock_guard<std::mutex> guard(mutex_);
        service_ = service;
        return !requested_;
    }

private:
    std::mutex mutex_;
    CloudService *service_ = nullptr;
    bool requested_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &error) {
        std::cerr << "tillowave-cloud: " << error.what() << '\n' << USAGE;
        return 2;
    }
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    std::string password;
    // Settled before the signals are taken and the store is opened: a bad password source ends
    // with 2 and leaves the data folder untouched.
    if (options.demo) {
        try {
            password = demo_password(options, std::getenv("TILLOWAVE_DEMO_PASSWORD"), std::cin);
        } catch (const UsageError &error) {
            std::cerr << "tillowave-cloud: " << error.what() << '\n' << USAGE;
            return 2;
        }
        if (!options.demo_password.empty())
            std::cerr << "tillowave-cloud: warning: --demo-password shows the password to every local user "
                         "in the process list; use --demo-password-file or TILLOWAVE_DEMO_PASSWORD"
                      << std::endl;
    }

    // Declared before stop_signal, whose callback refers to it, and so destroyed after it.
    ServiceStop service_stop;
    StopSignal stop_signal([&service_stop] { service_stop.request(); });
    try {
        // Has to come before the demo seeding, which hashes a password.
        init_credentials();
        const char *url_from_environment = std::getenv("TILLOWAVE_DATABASE_URL");
        // The option wins over the environment; when both are missing or empty the SQLite store is
        // used.
        const std::string url = !options.database_url.empty() ? options.database_url
            : url_from_environment                            ? url_from_environment
                                                              : "";
        // Photos stay in the data folder with either database.
        CloudStore store(url.empty() ? sqlite_storage(options.data_dir) : postgresql_storage(url),
            std::filesystem::path(options.data_dir) / "photos");
        // Switching a shop on or off is a run of its own that ends before any port is opened; if
        // both options are given, only the disabling is done.
        if (options.disable_shop)
            return set_shop_active(store, *options.disable_shop, false);
        if (options.enable_shop)
            return set_shop_active(store, *options.enable_shop, true);
        // On a store that already has shops this does nothing, and the service starts as usual.
        if (options.demo && seed_demo_if_empty(store, password))
            std::cout << "seeded demo shop " << DEMO_SHOP_ID << std::endl;

        CloudService service(store, std::cout, options.trusted_proxy);
        // Kept apart from options.port, because port 0 asks for a free one and the line printed
        // below must show the real one.
        const int port = service.bind(options.host, options.port);
        if (port < 0) {
            std::cerr << "tillowave-cloud: cannot listen on " << options.host << ':' << options.port
                      << std::endl;
            return 1;
        }
        // A stop that arrived during start-up counts as a normal end, hence 0.
        if (!service_stop.attach(&service))
            return 0;
        std::cout << "listening on http://" << options.host << ':' << port << std::endl;
        // Asked to end, the service finishes the requests under way and stops.
        const bool served = service.run();
        // service is destroyed at the end of this block, before stop_signal; detaching it first
        // keeps a late signal from calling into it.
        service_stop.attach(nullptr);
        return served ? 0 : 1;
    } catch (const std::exception &error) {
        std::cerr << "tillowave-cloud: " << error.what() << std::endl;
        return 1;
    }
}
