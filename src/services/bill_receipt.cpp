#include "services/bill_receipt.h"

#include "db/local_db.h"
#include "billing/receipt_text.h"
#include "services/printer.h"

namespace brewnest {
namespace {

std::string setting_or(const LocalDB &db, const char *key, const char *fallback)
{
    std::string value = db.get_setting(key, std::string());
    return value.empty() ? std::string(fallback) : value;
}

} // namespace

Decimal shop_gst_rate(const LocalDB &db)
{
    Decimal rate;
    return Decimal::try_parse(db.get_setting("gst_rate", std::string()), rate) ? rate : Decimal(5);
}

std::string bill_receipt_text(const LocalDB &db, const BillForReceipt &bill, std::optional<int> width)
{
    return format_receipt(setting_or(db, "shop_name", "Demo Tea Shop"),
        db.get_setting("shop_address", std::string()), bill.bill_number, bill.created_at, bill.lines,
        bill.discount, bill.total, bill.payment_mode, db.get_setting("receipt_phone", std::string()),
        setting_or(db, "receipt_template", "simple"), db.get_setting("gstin", std::string()),
        shop_gst_rate(db), width.value_or(receipt_columns(&db)));
}

} // namespace brewnest
