/*
 * Takes a cart through to a saved bill, a receipt file, a print job and the texts for the screen.
 * save_and_print_bill reads the receipt settings and works out charge and tax first, then saves,
 * and only then deals with paper and files. What happens after the save is collected in SavedBill,
 * and the text functions read only that result and the pending count they are given.
 */
#include "workflows/checkout.h"

#include "billing/cart.h"
#include "billing/gst.h"
#include "billing/receipt_text.h"
#include "core/errors.h"
#include "db/local_db.h"
#include "services/receipt_settings.h"

#include <exception>

namespace brewnest {
namespace {

constexpr char COMPLIMENTARY[] = "complimentary";
// Matched at the end of the printer's message in receipt_box_text. The array is 25 bytes with its
// terminator, so cutting sizeof - 2 = 23 characters turns "Printed. Receipt saved to file." into
// "Printed."
constexpr char RECEIPT_SAVED_NOTE[] = ". Receipt saved to file.";

// Absent, empty and unreadable text all give none, which keeps "no rate" apart from a real rate of
// "0".
std::optional<Decimal> finite_decimal(const std::optional<std::string> &text)
{
    Decimal value;
    if (text && !text->empty() && Decimal::try_parse(*text, value))
        return value;
    return std::nullopt;
}

QString saved_label(const SavedBill &bill)
{
    return bill.payment == COMPLIMENTARY ? QStringLiteral("Complimentary bill saved")
                                         : QStringLiteral("Bill saved");
}

} // namespace

std::optional<Decimal> item_gst_rate(const ItemRow &item)
{
    return finite_decimal(item.gst_rate);
}

Decimal bill_charge(const Cart &cart, const std::string &payment)
{
    return payment == COMPLIMENTARY ? Decimal(0) : cart.total();
}

// The charge test also covers a cart whose total comes to zero, where there is nothing for tax to
// be contained in.
Decimal checkout_tax(const Cart &cart, const std::string &payment, const std::string &receipt_template,
    const Decimal &default_rate)
{
    if (!is_gst_template(receipt_template) || payment == COMPLIMENTARY || !(bill_charge(cart, payment) > 0))
        return Decimal(0);
    return bill_gst_tax(cart.lines, default_rate);
}

SavedBill save_and_print_bill(LocalDB &db, const Cart &cart, const std::string &payment,
    const std::string &cashier, const std::string &receipts_dir, const ReceiptPrinter &print)
{
    // Read before the save, so a failure here raises while no bill has been stored. The same
    // layout supplies the template and rate for the tax and later the receipt, so both use the
    // same settings.
    const ReceiptLayout layout = receipt_layout(db);
    const Decimal charge = bill_charge(cart, payment);
    const Decimal tax = checkout_tax(cart, payment, layout.receipt_template, layout.gst_rate);

    SavedBill bill;
    bill.payment = payment;
    bill.payload = db.save_bill(cart, payment, std::nullopt, tax, cashier);
    bill.bill_number = bill.payload.value("bill_number", std::string());

    // The bill and its upload are committed: from here on every failure is reported, not raised.
    try {
        bill.receipt_text = bill_receipt_text(layout,
            { bill.bill_number, bill.payload.value("created_at", std::string()), cart.lines, cart.discount,
                charge, payment, bill.payload.value("counter_code", std::string()) });
        bill.receipt_path = save_receipt_file(bill.receipt_text, receipts_dir, bill.bill_number);
    } catch (const std::exception &error) {
        bill.file_error = error.what();
    }
    const std::string kept = bill_kept_note(payment);
    // An empty `print` function falls back to try_print_receipt. The text is set before the file
    // is written, so it is missing only when the layout raised.
    if (!bill.receipt_text.empty())
        bill.print = print ? print(bill.receipt_text, payment == "cash", kept)
                           : try_print_receipt(bill.receipt_text, &db, payment == "cash", kept);
    else
        bill.print = PrintResult { false, "Receipt not printed" };
    return bill;
}

// receipt_box_text looks for this exact sentence at the end of the printer's message; if the
// wording differed between the two, the box would say twice that the bill is saved.
std::string bill_kept_note(const std::string &payment)
{
    return (payment == COMPLIMENTARY ? "Complimentary bill saved" : "Bill saved")
        + std::string("; reprint from Recent bills.");
}

QString receipt_box_text(const SavedBill &bill)
{
    QString printer = QString::fromStdString(bill.print.message);
    // A failed print already says the bill is saved.
    const QString lead = printer.endsWith(QString::fromStdString(bill_kept_note(bill.payment)))
        ? QString()
        : saved_label(bill) + QStringLiteral(". ");
    // The printer's messages take the file for granted; without it they must not say it was saved.
    if (!bill.receipt_path && printer.endsWith(QLatin1String(RECEIPT_SAVED_NOTE)))
        printer.chop(qsizetype(sizeof(RECEIPT_SAVED_NOTE) - 2)); // keeps the full stop before it
    const QString file = bill.receipt_path
        ? QStringLiteral("File: ") + QString::fromStdString(*bill.receipt_path)
        : QStringLiteral("File: could not be written — ") + QString::fromStdString(bill.file_error);
    return lead + printer + QLatin1Char('\n') + file;
}

QString bill_saved_status(const SavedBill &bill, int pending)
{
    return saved_label(bill) + QStringLiteral(" — %1 pending sync").arg(pending);
}

} // namespace brewnest
