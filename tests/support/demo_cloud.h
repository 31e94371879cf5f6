#pragma once
// Test fixture: a fresh tillowave-cloud process seeded with the demo shop, and cloud clients
// signed in as its owner, manager or cashier. Header only; tests using it link tw_services.

#include "cloud_process.h"
#include "postgres_server.h"
#include "services/api_client.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brewnest::testing {

inline constexpr const char *DEMO_SHOP = "DEMO01";
inline constexpr const char *DEMO_OWNER = "9876543210";
inline constexpr const char *DEMO_MANAGER = "9876500001";
inline constexpr const char *DEMO_CASHIER = "9876500002";
inline constexpr const char *DEMO_PASSWORD = "test-chai-42";

// The HTTP status of the refusal that `call` meets; 0 when it succeeds.
template <class F> long refusal(F &&call)
{
    try {
        call();
    } catch (const ApiError &error) {
        return error.status();
    }
    return 0;
}

class DemoCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testing_on_postgresql() && !PostgresServer::shared())
            GTEST_SKIP() << PostgresServer::missing();
        cloud.start();
    }

    std::unique_ptr<ApiClient> client() const { return std::make_unique<ApiClient>(cloud.base_url()); }

    std::unique_ptr<ApiClient> signed_in(const std::string &username, const std::string &shop = DEMO_SHOP,
        const std::string &password = DEMO_PASSWORD) const
    {
        auto api = client();
        api->cashier_login(shop, username, password);
        return api;
    }

    TempDir dir;
    CloudProcess cloud { dir.file("cloud"), DEMO_PASSWORD };
};

} // namespace brewnest::testing
