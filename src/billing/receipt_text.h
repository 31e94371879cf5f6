#pragma once
// Plain-text layouts of a bill's receipt (32 or 48 columns) and of the day's item sales
// (32 columns). Widths count Unicode code points; rows are joined by "\n" with none after
// the last.

#include "billing/cart.h"
#include "core/decimal.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// The UPI request a receipt carries: its link row, which the printer prints as a QR code, and
// the UPI ID spelt out beneath for a customer whose phone will not scan.
struct ReceiptUpi {
    std::string link;
    std::string vpa;
};

// `created_at` is ISO 8601 text: with a UTC offset it is shown in the PC's local time,
// without one as it stands. Throws UserError when it is not an instant. With `upi`, its rows
// come after the closing rule and before the footer.
std::string format_receipt(const std::string &shop_name, const std::string &address,
    const std::string &bill_number, const std::string &created_at, const std::vector<CartLine> &lines,
    const Decimal &discount, const Decimal &total, const std::string &payment_mode,
    const std::string &phone = std::string(), const std::string &receipt_template = "simple",
    const std::string &gstin = std::string(), const Decimal &gst_rate = Decimal(5), int width = 32,
    const std::string &counter_code = std::string(), const std::optional<ReceiptUpi> &upi = std::nullopt);

// The shop's receipt settings a bill's receipt is laid out with.
struct ReceiptLayout {
    std::string shop_name = "Demo Tea Shop";
    std::string address;
    std::string phone;
    std::string receipt_template = "simple";
    std::string gstin;
    Decimal gst_rate = Decimal(5); // for lines without a rate of their own
    int width = 32;
    std::string upi_vpa; // empty: no UPI code on receipts
    std::string upi_payee_name;
    bool upi_qr_every_bill = false; // also cash bills, for customers who pay after seeing the slip
};

struct BillForReceipt {
    std::string bill_number;
    std::string created_at;
    std::vector<CartLine> lines;
    Decimal discount;
    Decimal total;
    std::string payment_mode;
    std::string counter_code; // a "Counter:" row when set
};

// The bill's UPI request when its receipt should carry one: a UPI bill, or any bill but a
// complimentary one when the shop prints the code on every bill; never without a valid UPI ID or
// for nothing to pay.
std::optional<ReceiptUpi> receipt_upi(const ReceiptLayout &layout, const BillForReceipt &bill);

// The one layout that checkout, the correction reprint and the command-line reprint share.
std::string bill_receipt_text(const ReceiptLayout &layout, const BillForReceipt &bill);

// One row of the day item report.
struct DayReportItem {
    std::optional<std::string> item_code;
    std::string item_name;
    long long qty = 0;
    Decimal amount;
};

// `printed_at` is printed as its own clock time (hours and minutes), whatever its zone.
std::string format_day_report(const std::string &shop_name, const std::string &biz_date,
    const QDateTime &printed_at, const std::vector<DayReportItem> &items);

} // namespace brewnest
