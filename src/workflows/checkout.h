#pragma once
// Turning the order into a saved bill, below the widgets: the tax for GST receipt templates,
// the bill with its queued upload, the receipt text, its file and the print job, and the texts
// the screen shows afterwards.

#include "core/decimal.h"
#include "services/printer.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace brewnest {

class Cart;
class LocalDB;
struct ItemRow;

// Sends receipt text to the printer; never raises. `kept` follows a failure's own sentence.
using ReceiptPrinter
    = std::function<PrintResult(const std::string &text, bool cash, const std::string &kept)>;

// The item's own GST rate when it reads as a finite decimal number; none otherwise.
std::optional<Decimal> item_gst_rate(const ItemRow &item);
// "complimentary" charges nothing; otherwise the cart total.
Decimal bill_charge(const Cart &cart, const std::string &payment);
// GST contained in the charge for a template beginning with "gst"; 0 otherwise, for a
// complimentary bill and for a charge of zero.
Decimal checkout_tax(const Cart &cart, const std::string &payment, const std::string &receipt_template,
    const Decimal &default_rate);

struct SavedBill {
    nlohmann::ordered_json payload; // as save_bill returned it
    std::string payment;
    std::string bill_number;
    std::string receipt_text;
    std::optional<std::string> receipt_path; // none when the file could not be written
    std::string file_error; // why, when it could not
    PrintResult print;
};

// Saves the bill, its lines and its queued upload (raising, with nothing saved, when that
// fails), then writes the receipt file and prints it. Once the bill is saved nothing raises:
// a receipt file that cannot be written is reported in the result and the receipt still prints.
SavedBill save_and_print_bill(LocalDB &db, const Cart &cart, const std::string &payment,
    const std::string &cashier, const std::string &receipts_dir, const ReceiptPrinter &print);

// After a failed print: "Bill saved; reprint from Recent bills." (or the complimentary bill's).
std::string bill_kept_note(const std::string &payment);
// Text of the "Receipt" box: the label, the printer's message and the file (or why it is missing).
QString receipt_box_text(const SavedBill &bill);
// Status line once the box is closed.
QString bill_saved_status(const SavedBill &bill, int pending);

} // namespace brewnest
