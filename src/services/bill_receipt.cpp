/*
 * Lays out a bill's receipt by passing the bill's own fields and the shop's stored settings to
 * format_receipt.
 */
#include "services/bill_receipt.h"

#include "billing/receipt_text.h"
#include "db/local_db.h"
#include "services/printer.h"

namespace brewnest {
std::string bill_receipt_text(const LocalDB &db, const BillForReceipt &bill, std::optional<int> width)
{
    // The argument of value_or is evaluated first, so receipt_columns reads the settings even when
    // a width is given.
    return format_receipt(db.setting_or(SETTING_SHOP_NAME, "Demo Tea Shop"),
        db.get_setting(SETTING_SHOP_ADDRESS, std::string()), bill.bill_number, bill.created_at, bill.lines,
        bill.discount, bill.total, bill.payment_mode, db.get_setting(SETTING_RECEIPT_PHONE, std::string()),
        db.setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE),
        db.get_setting(SETTING_GSTIN, std::string()), shop_gst_rate(db),
        width.value_or(receipt_columns(&db)));
}

} // namespace brewnest
