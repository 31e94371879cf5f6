/*
 * Lays out a bill's receipt and the day's item report as fixed-width text. Both collect finished
 * rows in a vector and let join_rows() put the line breaks between them. For a bill,
 * bill_receipt_text() unpacks the shop's layout, asks receipt_upi() whether a payment link belongs
 * on it, and passes everything to format_receipt(). That function prints the total and discount it
 * is given and sums only the line amounts itself.
 */
#include "billing/receipt_text.h"

#include "billing/gst.h"
#include "billing/upi_intent.h"
#include "core/errors.h"
#include "core/instant.h"
#include "core/utf8_text.h"

#include <cstdio>
#include <sstream>

namespace brewnest {

namespace {

std::string join_rows(const std::vector<std::string> &rows)
{
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += rows[i];
    }
    return text;
}

std::string rule(char c, int width)
{
    // The width must not be negative, as the cast would turn it into a huge length.
    return std::string(static_cast<std::size_t>(width), c);
}

// dd-MM-yyyy hh:mm AM|PM, built by hand so the markers are English whatever the locale.
std::string receipt_date(const std::string &created_at)
{
    const auto instant = parse_instant(created_at);
    if (!instant)
        throw UserError("Not an ISO 8601 instant: " + created_at);
    // Text without an offset reads as UTC, which keeps its written fields unchanged.
    const QDateTime shown = has_utc_offset(created_at) ? instant->toLocalTime() : *instant;
    const QDate date = shown.date();
    const QTime time = shown.time();
    // Hours 0 and 12 both show as 12: 00:05 is 12:05 AM and 13:05 is 01:05 PM.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d %02d:%02d %s", date.day(), date.month(), date.year(),
        hour12, time.minute(), time.hour() < 12 ? "AM" : "PM");
    return buffer;
}

std::vector<std::string> address_rows(const std::string &address, int width)
{
    // Carriage returns go first, so text with Windows line ends splits cleanly at the newlines.
    // Parts left empty by trimming print no row, and a part wider than the paper is cut to the
    // width.
    std::string text;
    for (char c : address)
        if (c != '\r')
            text += c;
    std::vector<std::string> rows;
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '\n')) {
        part = trim(part);
        if (!part.empty())
            rows.push_back(left_code_points(
                centre(part, static_cast<std::size_t>(width)), static_cast<std::size_t>(width)));
    }
    return rows;
}

// "01/05/24" from "2024-05-01"; anything else stands as it is.
std::string day_label(const std::string &biz_date)
{
    std::vector<std::string> parts;
    std::istringstream in(biz_date);
    std::string part;
    while (std::getline(in, part, '-'))
        parts.push_back(part);
    // getline gives no empty last part after a closing dash, so it is added here. "2024-05-" then
    // counts as three parts, and "2024-05-01-" as four, which leaves it unchanged.
    if (!biz_date.empty() && biz_date.back() == '-')
        parts.push_back(std::string());
    if (parts.size() != 3)
        return biz_date;
    // The year loses its first two code points, "2024" becoming "24". Measuring them in bytes
    // keeps the cut off the middle of a character, and a shorter year leaves an empty text.
    return parts[2] + "/" + parts[1] + "/" + parts[0].substr(left_code_points(parts[0], 2).size());
}

} // namespace

std::string format_receipt(const std::string &shop_name, const std::string &address,
    const std::string &bill_number, const std::string &created_at, const std::vector<CartLine> &lines,
    const Decimal &discount, const Decimal &total, const std::string &payment_mode, const std::string &phone,
    const std::string &receipt_template, const std::string &gstin, const Decimal &gst_rate, int width,
    const std::string &counter_code, const std::optional<ReceiptUpi> &upi)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t label_width = static_cast<std::size_t>(std::max(width - 10, 0));
    // Trimmed and lowered before use, because the template checks compare exact lower-case text: "
    // GST_IGST " works like "gst_igst".
    std::string tpl = to_lower_ascii(trim(receipt_template));
    if (tpl.empty())
        tpl = "simple";
    const bool gst = is_gst_template(tpl);
    const bool complimentary = to_lower_ascii(payment_mode) == "complimentary";

    std::vector<std::string> rows;
    rows.push_back(rule('=', width));
    rows.push_back(centre(shop_name, w));
    for (std::string &row : address_rows(address, width))
        rows.push_back(std::move(row));
    if (!phone.empty())
        rows.push_back(centre("Ph: " + phone, w));
    if (gst && !gstin.empty())
        rows.push_back(centre("GSTIN: " + gstin, w));
    rows.push_back(rule('-', width));
    rows.push_back("Bill #: " + bill_number);
    if (!counter_code.empty())
        rows.push_back("Counter: " + counter_code);
    rows.push_back("Date: " + receipt_date(created_at));
    rows.push_back(rule('-', width));

    Decimal subtotal;
    for (const CartLine &line : lines) {
        // Name and quantity share the label, cut and then padded to width − 10 (22 of 32 columns),
        // so the amounts stay aligned in the last 10.
        const std::string label = line.item_name + " x" + std::to_string(line.qty);
        rows.push_back(pad_right(left_code_points(label, label_width), label_width)
            + pad_left(line.subtotal().to_fixed(2), 10));
        // Adds the same rounded amounts as the rows above, so the printed lines sum to the printed
        // subtotal.
        subtotal += line.subtotal();
    }
    rows.push_back(rule('-', width));
    rows.push_back(receipt_label_row("Subtotal", subtotal, width));
    if (discount > Decimal())
        rows.push_back(receipt_label_row("Discount", discount, width));
    // These rows show tax already contained in the prices, so they add nothing to the total below.
    // A complimentary bill or one with nothing to pay has none.
    if (gst && !complimentary && total > Decimal())
        for (std::string &row : bill_gst_receipt_rows(lines, gst_rate, tpl, width))
            rows.push_back(std::move(row));
    rows.push_back(receipt_label_row("TOTAL", total, width));
    rows.push_back("Payment: " + to_upper_ascii(payment_mode));
    rows.push_back(rule('=', width));
    if (upi) {
        rows.push_back(centre("Scan to pay by UPI", w));
        // The link stands alone in its row, neither centred nor cut, since padding or a missing
        // end would change what gets encoded.
        rows.push_back(upi->link);
        rows.push_back(centre("UPI ID: " + upi->vpa, w));
    }
    if (complimentary)
        rows.push_back(centre("COMPLIMENTARY \u2014 No charge", w));
    rows.push_back(centre("Thank you! Visit again", w));
    return join_rows(rows);
}

std::string format_day_report(const std::string &shop_name, const std::string &biz_date,
    const QDateTime &printed_at, const std::vector<DayReportItem> &items)
{
    const int width = 32;
    std::vector<std::string> rows;
    rows.push_back(rule('=', width));
    rows.push_back(centre("CURRENT DAY REPORT", width));
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", printed_at.time().hour(), printed_at.time().minute());
    rows.push_back("DT:" + day_label(biz_date) + " TM:" + clock);
    if (!shop_name.empty())
        rows.push_back(centre(shop_name, width));
    rows.push_back(rule('-', width));
    // The columns and their gaps fill the width: 4 + 1 + 12 + 1 + 6 + 1 + 7 = 32.
    rows.push_back(pad_right("CODE", 4) + " " + pad_right("ITEM", 12) + " " + pad_left("QTY", 6) + " "
        + pad_left("AMT", 7));
    rows.push_back(rule('-', width));

    Decimal sum;
    for (const DayReportItem &item : items) {
        // Each item takes two rows: code and name, then the figures indented past the code column.
        // A missing code prints as blanks, and names are cut to 12 code points.
        rows.push_back(pad_right(item.item_code.value_or(std::string()), 4) + " "
            + pad_right(left_code_points(item.item_name, 12), 12));
        rows.push_back(std::string(4, ' ') + " " + pad_left(Decimal(item.qty).to_fixed(3), 6) + " "
            + pad_left(item.amount.to_fixed(2), 7) + " " + pad_left("0.00", 6));
        sum += item.amount;
    }
    rows.push_back(rule('-', width));
    // 16 + 10 + 6 characters again make 32.
    rows.push_back(pad_right("TOTAL", 16) + pad_left(sum.to_fixed(2), 10) + " 00.00");
    rows.push_back(rule('=', width));
    return join_rows(rows);
}

std::optional<ReceiptUpi> receipt_upi(const ReceiptLayout &layout, const BillForReceipt &bill)
{
    const std::string mode = to_lower_ascii(bill.payment_mode);
    // A cash bill qualifies when the shop prints the code on every bill; a complimentary one does
    // not, even then.
    const bool wanted = mode == "upi" || (layout.upi_qr_every_bill && mode != "complimentary");
    // The total is tested after rounding to paise, so 0.004 counts as nothing to pay.
    if (!wanted || !is_valid_upi_vpa(layout.upi_vpa) || !(bill.total.quantize(2) > Decimal(0)))
        return std::nullopt;
    return ReceiptUpi { upi_payment_link(layout.upi_vpa, layout.upi_payee_name, bill.total, bill.bill_number),
        layout.upi_vpa };
}

std::string bill_receipt_text(const ReceiptLayout &layout, const BillForReceipt &bill)
{
    // Arguments go by position and many are plain strings, so a swapped pair would still compile;
    // keep the order of format_receipt().
    return format_receipt(layout.shop_name, layout.address, bill.bill_number, bill.created_at, bill.lines,
        bill.discount, bill.total, bill.payment_mode, layout.phone, layout.receipt_template, layout.gstin,
        layout.gst_rate, layout.width, bill.counter_code, receipt_upi(layout, bill));
}

} // namespace brewnest
