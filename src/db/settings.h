#pragma once
// The settings keys, each named once, with the defaults their readers share. Readers that
// count an empty value as missing use LocalDB::setting_or; the printer flags tell a missing
// key from an empty one and use get_setting.

#include "core/decimal.h"

#include <string>
#include <utility>
#include <vector>

namespace brewnest {

class LocalDB;

inline constexpr char SETTING_API_URL[] = "api_url";
// A PEM file of the CAs that sign a self-hosted service's certificate; empty: the system's.
inline constexpr char SETTING_API_CA_BUNDLE[] = "api_ca_bundle";
inline constexpr char SETTING_SHOP_ID[] = "shop_id";
inline constexpr char SETTING_USERNAME[] = "username";
inline constexpr char SETTING_POS_ROLE[] = "pos_role";
inline constexpr char SETTING_SHOP_NAME[] = "shop_name";
// The `version` of the service's menu applied last, as text; empty when unknown.
inline constexpr char SETTING_MENU_VERSION[] = "menu_version";
inline constexpr char SETTING_RECEIPT_TEMPLATE[] = "receipt_template";
inline constexpr char SETTING_SHOP_ADDRESS[] = "shop_address";
inline constexpr char SETTING_RECEIPT_PHONE[] = "receipt_phone";
inline constexpr char SETTING_GSTIN[] = "gstin";
inline constexpr char SETTING_GST_RATE[] = "gst_rate";
inline constexpr char SETTING_PRINTER[] = "printer_name"; // queue name or socket://host:port, empty = none
inline constexpr char SETTING_PAPER[] = "printer_paper_mm"; // "58" or "80"
inline constexpr char SETTING_CUT[] = "printer_cut"; // flag, on when missing
inline constexpr char SETTING_DRAWER[] = "printer_open_drawer"; // flag, off when missing
inline constexpr char SETTING_UI_LANG[] = "ui_lang";
inline constexpr char SETTING_UPI_VPA[]
    = "upi_vpa"; // the shop's UPI ID (name@bank) a bill's QR pays; empty = none
inline constexpr char SETTING_UPI_PAYEE_NAME[]
    = "upi_payee_name"; // the name the customer's app shows as payee
// "1": every bill but a complimentary one prints the UPI code, not only UPI bills; off when missing.
inline constexpr char SETTING_UPI_QR_EVERY_BILL[] = "upi_qr_every_bill";
// This PC's counter within the shop (one to three capital letters or digits): the prefix of its
// bill numbers and a member of its uploads. Empty or missing: one counter, numbers "T-0001".
inline constexpr char SETTING_COUNTER_CODE[] = "counter_code";
// Second folder (USB stick, network share) that receives every backup; empty = none.
inline constexpr char SETTING_BACKUP_FOLDER[] = "backup_folder";
// The last backup written, as JSON {"file", "at", "bytes", "places"}.
inline constexpr char SETTING_LAST_BACKUP[] = "last_backup";
// Where older versions kept the session token in the clear; only ever blanked now.
inline constexpr char SETTING_LEGACY_TOKEN[] = "token";

inline constexpr char DEFAULT_RECEIPT_TEMPLATE[] = "simple";
inline constexpr char DEFAULT_GST_RATE[] = "5";
inline constexpr char DEFAULT_ROLE[] = "cashier";

// Settings written together, in order.
using SettingValues = std::vector<std::pair<std::string, std::string>>;

// The shop's receipt settings saved on this PC while the service could not take them: the body
// to send, one entry per shop.
struct QueuedReceiptSettings {
    std::string id;
    std::string shop_id;
    std::string payload;
    std::string created_at;
};

// What a sale stamps on its bill, read as the readers below read each setting.
struct SaleSettings {
    std::string counter_code;
    std::string receipt_template;
    Decimal gst_rate;
};

// Whether `code` is a counter code; the empty text is too (no code set).
bool is_counter_code(const std::string &code);
// The stored counter code, empty when none is set.
std::string counter_code(const LocalDB &db);

// The shop's default GST percentage as stored: "5" when missing or empty.
std::string shop_gst_rate_text(const LocalDB &db);
// The same as a number: text that is not a finite decimal number also counts as 5.
Decimal shop_gst_rate(const LocalDB &db);
// The receipt template as receipts read it: trimmed, lower-cased, "simple" when missing or empty.
std::string shop_receipt_template(const LocalDB &db);

} // namespace brewnest
