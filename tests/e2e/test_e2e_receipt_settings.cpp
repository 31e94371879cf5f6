// Receipt settings changed on the Admin card while tillowave-cloud is down: kept on this PC and
// printed on bills at once, queued (the newest change wins), left alone by the menu download
// after the service is back, and sent by the next sync of a user allowed to change them.

#include "billing/cart.h"
#include "db/local_db.h"
#include "demo_cloud.h"
#include "services/receipt_settings.h"
#include "services/sync.h"
#include "workflows/checkout.h"
#include "workflows/receipt_printer_settings.h"

#include <gmock/gmock.h>

namespace brewnest::testing {
namespace {

using ::testing::HasSubstr;
using Json = ApiClient::Json;

class QueuedReceiptSettingsE2e : public DemoCloudTest {
protected:
    void SetUp() override
    {
        DemoCloudTest::SetUp();
        owner = signed_in(DEMO_OWNER);
        cashier = signed_in(DEMO_CASHIER);
        download_menu(*cashier, db, DEMO_SHOP, DEMO_SHOP);
    }

    ReceiptSaveOutcome save(const std::string &address)
    {
        ReceiptFields typed = load_receipt_fields(&db);
        typed.address = address;
        typed.gstin = "29abcde1234f1z5";
        typed.upi_vpa = "chai.corner@okaxis";
        typed.upi_payee_name = "Chai Corner";
        return save_receipt_settings(db, *owner, DEMO_SHOP, receipt_settings_body(typed));
    }

    // The receipt text of a UPI bill rung up now.
    std::string upi_bill_receipt()
    {
        const ItemRow tea = db.list_items().front();
        Cart cart;
        cart.add(tea.id, tea.name, Decimal::parse(tea.price), 2);
        std::string printed;
        save_and_print_bill(db, cart, "upi", DEMO_CASHIER, dir.file("receipts"),
            [&](const std::string &text, bool, const std::string &) {
                printed = text;
                return PrintResult { true, "Printed" };
            });
        return printed;
    }

    std::string setting(const char *key) const { return db.get_setting(key, "<missing>"); }

    LocalDB db { dir.file("pos/data/brewnest.db") };
    std::unique_ptr<ApiClient> owner, cashier;
};

TEST_F(QueuedReceiptSettingsE2e, SavedOfflineKeptThroughAMenuDownloadAndSentWithTheNextSync)
{
    const Json services_copy = owner->get_receipt_settings(DEMO_SHOP);
    const int port = cloud.port();
    cloud.stop();

    const ReceiptSaveOutcome first = save("Station Road");
    EXPECT_EQ(first.state, ReceiptSaveOutcome::State::queued);
    EXPECT_EQ(receipt_save_message(first).toStdString(),
        "Receipt settings saved on this PC. They will be sent to the cloud service with the next sync.");
    EXPECT_EQ(save("Station Road, Pune").state, ReceiptSaveOutcome::State::queued);
    EXPECT_EQ(setting(SETTING_GSTIN), "29ABCDE1234F1Z5");
    EXPECT_EQ(db.pending_upload_count(), 1) << "one entry: the newest change";

    // Bills print with the change at once, the UPI code included.
    const std::string receipt = upi_bill_receipt();
    EXPECT_THAT(receipt, HasSubstr("Station Road, Pune"));
    EXPECT_THAT(receipt, HasSubstr("upi://pay?pa=chai.corner%40okaxis&pn=Chai%20Corner&am="));

    cloud.start(port);
    // The menu download at the next start brings the service's old copy, which must not win.
    download_menu(*cashier, db, DEMO_SHOP, DEMO_SHOP);
    EXPECT_EQ(setting(SETTING_SHOP_ADDRESS), "Station Road, Pune");
    EXPECT_EQ(setting(SETTING_UPI_VPA), "chai.corner@okaxis");
    EXPECT_EQ(owner->get_receipt_settings(DEMO_SHOP), services_copy);

    // A cashier may not change them: the entry waits for a manager or the owner, and the
    // cashier's syncs do not fail for it.
    db.set_setting(SETTING_POS_ROLE, "cashier");
    const FlushResult by_cashier = flush_sync_queue(db, *cashier, DEMO_SHOP);
    EXPECT_EQ(by_cashier.failed, 0);
    EXPECT_EQ(db.queued_receipt_settings_count(), 1);

    db.set_setting(SETTING_POS_ROLE, "owner");
    const FlushResult by_owner = flush_sync_queue(db, *owner, DEMO_SHOP);
    EXPECT_EQ(by_owner.failed, 0);
    EXPECT_EQ(db.pending_upload_count(), 0);
    const Json stored = owner->get_receipt_settings(DEMO_SHOP);
    EXPECT_EQ(stored["address"], "Station Road, Pune");
    EXPECT_EQ(stored["gstin"], "29ABCDE1234F1Z5");
    EXPECT_EQ(stored["upi_vpa"], "chai.corner@okaxis");
    EXPECT_EQ(stored["upi_payee_name"], "Chai Corner");

    // With nothing waiting, a menu download applies the service's copy again.
    db.set_setting(SETTING_SHOP_ADDRESS, "typed elsewhere");
    download_menu(*cashier, db, DEMO_SHOP, DEMO_SHOP);
    EXPECT_EQ(setting(SETTING_SHOP_ADDRESS), "Station Road, Pune");
}

TEST_F(QueuedReceiptSettingsE2e, SavedWhileTheServiceIsUpIsStoredThereAtOnce)
{
    const ReceiptSaveOutcome outcome = save("MG Road");
    EXPECT_EQ(outcome.state, ReceiptSaveOutcome::State::sent);
    EXPECT_EQ(db.pending_upload_count(), 0);
    EXPECT_EQ(owner->get_receipt_settings(DEMO_SHOP)["upi_vpa"], "chai.corner@okaxis");
    EXPECT_EQ(signed_in(DEMO_CASHIER)->fetch_menu(DEMO_SHOP)["receipt"]["address"], "MG Road");
}

} // namespace
} // namespace brewnest::testing
