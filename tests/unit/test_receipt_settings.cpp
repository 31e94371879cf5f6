// Receipt settings from the service written over the local settings.

#include "db/local_db.h"
#include "services/receipt_settings.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

// The order is that of the expected values in the cases below. The service's "address" member is
// stored under "shop_address".
const char *const KEYS[] = { "receipt_template", "shop_address", "receipt_phone", "gstin", "gst_rate" };

class ReceiptSettingsTest : public ::testing::Test {
protected:
    // A key that was never written reads as "<missing>", which keeps it apart from one stored as
    // an empty string.
    std::vector<std::string> stored() const
    {
        std::vector<std::string> out;
        for (const char *key : KEYS)
            out.push_back(store.get_setting(key).value_or("<missing>"));
        return out;
    }

    testing::TempDir dir;
    // Declared after the directory, so it is destroyed first and the database is gone before its
    // directory.
    LocalDB store { dir.file("pos.db") };
};

TEST_F(ReceiptSettingsTest, WritesAllFiveWithTheirDefaults)
{
    struct Case {
        const char *receipt;
        std::vector<std::string> settings;
    };
    // All cases run against one store, so each must overwrite what the one before left: the second
    // has to turn gst_igst back into simple. Null, false, an empty string and a numeric zero count
    // as absent and give the default. The string "0" and a string of blanks are kept as they are,
    // and numbers are stored as text, 5.0 as "5.0".
    const Case cases[] = {
        { R"({"receipt_template": "gst_igst", "address": "MG Road\nBengaluru", "receipt_phone": "98450",
             "gstin": "29ABCDE1234F1Z5", "gst_rate": "12"})",
            { "gst_igst", "MG Road\nBengaluru", "98450", "29ABCDE1234F1Z5", "12" } },
        { R"({"gst_rate": "12"})", { "simple", "", "", "", "12" } },
        { R"({"gst_rate": 5})", { "simple", "", "", "", "5" } },
        { R"({"gst_rate": 5.0})", { "simple", "", "", "", "5.0" } },
        { R"({"gst_rate": 0})", { "simple", "", "", "", "5" } },
        { R"({"gst_rate": 0.0})", { "simple", "", "", "", "5" } },
        { R"({"gst_rate": "0"})", { "simple", "", "", "", "0" } },
        { R"({"receipt_template": "", "address": null, "receipt_phone": false, "gstin": 0, "gst_rate": ""})",
            { "simple", "", "", "", "5" } },
        { R"({"receipt_phone": 9845012345, "gstin": "  "})", { "simple", "", "9845012345", "  ", "5" } },
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.receipt);
        apply_receipt_settings(store, Json::parse(row.receipt));
        EXPECT_EQ(stored(), row.settings);
    }
}

TEST_F(ReceiptSettingsTest, NothingOrAnEmptyObjectChangesNothing)
{
    // Starts from values other than the defaults, so that a wrongful reset to the defaults would
    // show.
    apply_receipt_settings(store, Json::parse(R"({"gstin": "G1", "gst_rate": "18"})"));
    const auto before = stored();
    // Three ways of sending nothing: no value, an object without members and a JSON null.
    for (const std::optional<Json> &receipt :
        { std::optional<Json>(), std::optional<Json>(Json::object()), std::optional<Json>(Json(nullptr)) }) {
        apply_receipt_settings(store, receipt);
        EXPECT_EQ(stored(), before);
    }
}

TEST_F(ReceiptSettingsTest, LayoutReadsTheSettingsWithTheirDefaults)
{
    // Read before anything is set, so these are the values a new installation prints with.
    const ReceiptLayout fresh = receipt_layout(store);
    EXPECT_EQ(fresh.shop_name, "Demo Tea Shop");
    EXPECT_EQ(fresh.receipt_template, "simple");
    EXPECT_EQ(fresh.gst_rate, Decimal(5));
    EXPECT_EQ(fresh.width, 32);

    // Empty counts as missing for the name and the template; a rate that is no number counts as 5.
    store.set_setting(SETTING_SHOP_NAME, "");
    // The paper setting decides the width: 80 gives 48 columns, and without a setting it is 32.
    store.set_setting(SETTING_PAPER, "80");
    apply_receipt_settings(
        store, Json::parse(R"({"address": "MG Road", "receipt_phone": "98450", "gstin": "G1"})"));
    store.set_setting(SETTING_RECEIPT_TEMPLATE, "");
    store.set_setting(SETTING_GST_RATE, "abc");
    const ReceiptLayout read = receipt_layout(store);
    EXPECT_EQ(read.shop_name, "Demo Tea Shop");
    EXPECT_EQ(read.receipt_template, "simple");
    EXPECT_EQ(read.gst_rate, Decimal(5));
    EXPECT_EQ(read.address, "MG Road");
    EXPECT_EQ(read.phone, "98450");
    EXPECT_EQ(read.gstin, "G1");
    EXPECT_EQ(read.width, 48);

    // Each call of receipt_layout sees the settings as they are now. The rate keeps its fraction,
    // so 12.5 is not rounded to a whole percentage.
    store.set_setting(SETTING_SHOP_NAME, "Chai Point");
    store.set_setting(SETTING_GST_RATE, "12.5");
    EXPECT_EQ(receipt_layout(store).shop_name, "Chai Point");
    EXPECT_EQ(receipt_layout(store).gst_rate, Decimal::parse("12.5"));
}

} // namespace
} // namespace brewnest
