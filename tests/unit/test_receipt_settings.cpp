// Receipt settings from the service written over the local settings.

#include "db/local_db.h"
#include "services/receipt_settings.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

const char *const KEYS[] = { "receipt_template", "shop_address", "receipt_phone", "gstin", "gst_rate" };

class ReceiptSettingsTest : public ::testing::Test {
protected:
    std::vector<std::string> stored() const
    {
        std::vector<std::string> out;
        for (const char *key : KEYS)
            out.push_back(store.get_setting(key).value_or("<missing>"));
        return out;
    }

    testing::TempDir dir;
    LocalDB store { dir.file("pos.db") };
};

TEST_F(ReceiptSettingsTest, WritesAllFiveWithTheirDefaults)
{
    struct Case {
        const char *receipt;
        std::vector<std::string> settings;
    };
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
    apply_receipt_settings(store, Json::parse(R"({"gstin": "G1", "gst_rate": "18"})"));
    const auto before = stored();
    for (const std::optional<Json> &receipt :
        { std::optional<Json>(), std::optional<Json>(Json::object()), std::optional<Json>(Json(nullptr)) }) {
        apply_receipt_settings(store, receipt);
        EXPECT_EQ(stored(), before);
    }
}

} // namespace
} // namespace brewnest
