// Receipt settings saved on this PC while the service could not take them: kept locally, one
// entry per shop (the newest change wins), sent by the queue flush, and never overwritten by a
// menu download while they wait. And the UPI members, which older services do not send.

#include "db/local_db.h"
#include "services/api_client.h"
#include "services/receipt_settings.h"
#include "services/sync.h"

#include "manual_clock.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScriptedAnswer;
using testing::TestHttpServer;

// Both paths name shop s1, the shop that the tests flush and download for; s2 stands for another
// shop on the same PC.
const std::string OWNER_PATH = "/api/v1/owner/shops/s1/receipt-settings";
const std::string MENU_PATH = "/api/v1/shops/s1/menu";

// Only the address differs between bodies, so reading it back tells which save or answer was
// stored last. The null members are part of the queued payload and are compared with it.
Json settings_body(const std::string &address)
{
    return Json { { "receipt_template", "gst_cgst_sgst" }, { "address", address },
        { "receipt_phone", nullptr }, { "gstin", nullptr }, { "gst_rate", "5" }, { "upi_vpa", "chai@okaxis" },
        { "upi_payee_name", "Chai Corner" }, { "upi_qr_every_bill", false } };
}

class QueuedReceiptSettingsTest : public ::testing::Test {
protected:
    // The owner is signed in on this PC: only a manager or the owner sends the entry.
    void SetUp() override { store.set_setting(SETTING_POS_ROLE, "owner"); }

    // Saved the way the receipt card saves before it tries the service.
    std::string save_here(const std::string &shop, const Json &body)
    {
        // One call does both halves of a save: the body is queued for the service as it is, and
        // the values derived from it go into the local settings. The result is the entry's id,
        // which finishing the upload asks for.
        return store.save_receipt_settings_locally(shop, body, receipt_settings_values(body));
    }
    std::string address() const { return store.get_setting(SETTING_SHOP_ADDRESS, "<missing>"); }

    testing::TempDir dir;
    // The store is given a pointer to this clock, so the clock must be declared before it and
    // outlive it.
    testing::ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB store { dir.file("data/brewnest.db"), &clock };
};

// Stands outside the fixture because applying settings directly needs neither a signed-in role nor
// the queue.
TEST(UpiReceiptSettings, WrittenWhenTheServiceSendsThemAndKeptWhenItDoesNot)
{
    testing::TempDir dir;
    LocalDB store(dir.file("pos.db"));
    const auto upi = [&] {
        return std::vector<std::string> { store.get_setting(SETTING_UPI_VPA, "<missing>"),
            store.get_setting(SETTING_UPI_PAYEE_NAME, "<missing>"),
            store.get_setting(SETTING_UPI_QR_EVERY_BILL, "<missing>") };
    };
    struct Case {
        const char *receipt;
        std::vector<std::string> settings;
    };
    // The cases build on each other in one store: the second expects what the first wrote. A
    // member that is absent leaves its setting alone, while one sent as null overwrites it, with
    // an empty string for the texts and "0" for the flag.
    const Case cases[] = {
        { R"({"gst_rate": "5", "upi_vpa": "chai@okaxis", "upi_payee_name": "Chai Corner",
             "upi_qr_every_bill": true})",
            { "chai@okaxis", "Chai Corner", "1" } },
        // An older service knows no UPI members: the local ones stand.
        { R"({"gst_rate": "5"})", { "chai@okaxis", "Chai Corner", "1" } },
        { R"({"upi_qr_every_bill": false})", { "chai@okaxis", "Chai Corner", "0" } },
        { R"({"upi_vpa": null, "upi_payee_name": "", "upi_qr_every_bill": null})", { "", "", "0" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.receipt);
        apply_receipt_settings(store, Json::parse(c.receipt));
        EXPECT_EQ(upi(), c.settings);
    }
    // The last case cleared these settings, so they are set again to show that the layout picks
    // them up and reads "1" as true.
    store.set_setting(SETTING_UPI_VPA, "chai@okaxis");
    store.set_setting(SETTING_UPI_QR_EVERY_BILL, "1");
    const ReceiptLayout layout = receipt_layout(store);
    EXPECT_EQ(layout.upi_vpa, "chai@okaxis");
    EXPECT_TRUE(layout.upi_qr_every_bill);
}

TEST_F(QueuedReceiptSettingsTest, SavedHereAtOnceAndTheNewestChangeOfAShopWins)
{
    const std::string first = save_here("s1", settings_body("Old Road"));
    EXPECT_EQ(address(), "Old Road");
    EXPECT_EQ(store.get_setting(SETTING_UPI_VPA, ""), "chai@okaxis");
    // One second on, so the creation time checked below can only be that of the second save.
    clock.advance_ms(1000);
    const std::string second = save_here("s1", settings_body("New Road"));
    save_here("s2", settings_body("Elsewhere"));

    // Three saves leave two entries: the second for s1 replaced the first, and s2 has its own.
    // They also count as pending uploads.
    EXPECT_EQ(store.queued_receipt_settings_count(), 2);
    EXPECT_EQ(store.pending_upload_count(), 2);
    const auto queued = store.queued_receipt_settings("s1");
    ASSERT_TRUE(queued.has_value());
    // The replacement has an id of its own, which is how a late answer to the first save is told
    // apart from an answer to this one.
    EXPECT_EQ(queued->id, second);
    EXPECT_EQ(Json::parse(queued->payload), settings_body("New Road"));
    EXPECT_EQ(queued->created_at, "2024-05-01T10:00:01+00:00");

    // The answer to the older change arrives late: the newer one stays, and so do its values.
    EXPECT_FALSE(store.finish_receipt_settings_upload(first, { { SETTING_SHOP_ADDRESS, "Old Road" } }));
    // The address is one setting for the whole PC, not one per shop, so the save for s2 was the
    // last to write it. The late answer, with "Old Road", must not have touched it.
    EXPECT_EQ(address(), "Elsewhere");
    // The id is that of the waiting entry, so the answer's values are stored and the entry
    // removed. The entry of s2 stays, which leaves a count of one.
    EXPECT_TRUE(
        store.finish_receipt_settings_upload(second, { { SETTING_SHOP_ADDRESS, "New Road, stored" } }));
    EXPECT_EQ(address(), "New Road, stored");
    EXPECT_FALSE(store.queued_receipt_settings("s1").has_value());
    EXPECT_EQ(store.queued_receipt_settings_count(), 1);
}

TEST_F(QueuedReceiptSettingsTest, TheFlushSendsTheShopsEntryAndStoresTheAnswer)
{
    TestHttpServer server;
    server.answer("PUT", OWNER_PATH, ScriptedAnswer::json(503, R"({"detail": "maintenance"})"));
    save_here("s1", settings_body("Station Road"));
    save_here("s2", settings_body("Elsewhere"));
    const ApiClient client(server.base_url(), std::string("token-1"));

    // The first flush meets a 503. It counts as one failure and must leave the entry in place for
    // the second flush.
    const FlushResult refused = flush_sync_queue(store, client, "s1");
    EXPECT_EQ(refused.succeeded, 0);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_TRUE(store.queued_receipt_settings("s1").has_value()) << "a server error leaves it queued";

    // The answer differs from the body that was sent in both address and UPI ID, which proves that
    // the stored values come from the answer and not from the request.
    Json stored = settings_body("Station Road, Pune");
    stored["upi_vpa"] = "chai@okicici";
    server.answer("PUT", OWNER_PATH, ScriptedAnswer::json(200, stored.dump()));
    const FlushResult sent = flush_sync_queue(store, client, "s1");
    EXPECT_EQ(sent.succeeded, 1);
    EXPECT_EQ(sent.failed, 0);
    EXPECT_FALSE(store.queued_receipt_settings("s1").has_value());
    EXPECT_EQ(address(), "Station Road, Pune");
    EXPECT_EQ(store.get_setting(SETTING_UPI_VPA, ""), "chai@okicici");
    const auto puts = server.requests_to(OWNER_PATH);
    ASSERT_EQ(puts.size(), 2u);
    // The second request must carry the queued body unchanged; the failed attempt may not have
    // altered it.
    EXPECT_EQ(Json::parse(puts[1].body), settings_body("Station Road"));
    EXPECT_EQ(server.requests().size(), 2u) << "another shop's entry waits for that shop";
    EXPECT_TRUE(store.queued_receipt_settings("s2").has_value());
}

TEST_F(QueuedReceiptSettingsTest, ARefusalOfTheBodyDropsTheEntrySignInTroubleKeepsIt)
{
    TestHttpServer server;
    const ApiClient client(server.base_url(), std::string("token-1"));
    // Trouble with the sign-in, 401 or 403, can pass, so the change waits. A 422 refuses the body
    // itself, and sending the same body again would not help.
    const struct {
        int status;
        bool kept;
    } cases[] = { { 401, true }, { 403, true }, { 422, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        server.answer("PUT", OWNER_PATH, ScriptedAnswer::json(c.status, R"({"detail": "no"})"));
        // Saved anew in each round, so every status starts with a waiting entry whatever the round
        // before did to it.
        save_here("s1", settings_body("Station Road"));
        const FlushResult result = flush_sync_queue(store, client, "s1");
        EXPECT_EQ(result.failed, 1);
        ASSERT_TRUE(result.last_error.has_value());
        EXPECT_EQ(store.queued_receipt_settings("s1").has_value(), c.kept);
        EXPECT_EQ(address(), "Station Road") << "the local save stands either way";
    }
}

TEST_F(QueuedReceiptSettingsTest, AMenuDownloadKeepsAChangeThatWaitsToBeSent)
{
    TestHttpServer server;
    // Applied in full, this answer would replace the address and clear the UPI ID, so both
    // settings show whether its receipt part was held back. The shop name lies outside that part.
    server.answer("GET", MENU_PATH, ScriptedAnswer::json(200, R"({"shop_name": "Chai Corner",
        "receipt": {"receipt_template": "simple", "address": "Service Road", "gst_rate": "5",
                    "upi_vpa": null}, "categories": []})"));
    const ApiClient client(server.base_url(), std::string("token-1"));
    save_here("s1", settings_body("Station Road"));

    download_menu(client, store, "s1", "Tea Shop");
    EXPECT_EQ(address(), "Station Road");
    EXPECT_EQ(store.get_setting(SETTING_UPI_VPA, ""), "chai@okaxis");
    EXPECT_EQ(store.get_setting(SETTING_SHOP_NAME, ""), "Chai Corner") << "the rest of the menu is applied";

    // A change queued for another shop does not hold back this shop's settings.
    store.drop_queued_receipt_settings(store.queued_receipt_settings("s1")->id);
    // This save also puts "Elsewhere" into the local address, so finding "Service Road" afterwards
    // proves that the download wrote it. The null UPI ID is now applied too and stored as an empty
    // string.
    save_here("s2", settings_body("Elsewhere"));
    download_menu(client, store, "s1", "Tea Shop");
    EXPECT_EQ(address(), "Service Road");
    EXPECT_EQ(store.get_setting(SETTING_UPI_VPA, "<missing>"), "");
}

} // namespace
} // namespace brewnest
