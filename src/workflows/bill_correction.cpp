/*
 * Takes corrected line quantities through to a stored correction, a receipt text, a file and a
 * print job. The tax is worked out first because the database call stores it along with the
 * quantities. The receipt is then laid out from what that call returned, not from the caller's
 * bill, so it shows the stored figures. The SavedCorrection gathers the result of each step, and
 * the confirmation text is built from it alone.
 */
#include "workflows/bill_correction.h"

#include "billing/gst.h"
#include "core/utf8_text.h"
#include "db/local_db.h"
#include "services/receipt_settings.h"

#include <exception>
#include <map>

namespace brewnest {
namespace {

constexpr char KEPT[] = "Correction saved; reprint from Recent bills.";

// Reads an amount held as text, integer or floating point. A missing member, unreadable text or
// another type such as null comes back as zero instead of raising.
Decimal decimal_member(const nlohmann::ordered_json &payload, const char *name)
{
    const auto found = payload.find(name);
    Decimal value;
    if (found == payload.end())
        return value;
    if (found->is_string())
        return Decimal::try_parse(found->get<std::string>(), value) ? value : Decimal(0);
    // Tested before is_number(), which is true for integers as well; the order keeps whole amounts
    // from passing through a double.
    if (found->is_number_integer())
        return Decimal(found->get<long long>());
    if (found->is_number())
        return Decimal::from_double(found->get<double>());
    return value;
}

// Trims and lowers the mode so that " Complimentary " still matches the comparison in
// correction_tax; a blank mode counts as cash.
std::string bill_mode(const std::string &payment_mode)
{
    const std::string mode = to_lower_ascii(trim(payment_mode));
    return mode.empty() ? std::string("cash") : mode;
}

} // namespace

Decimal correction_tax(const LocalDB &db, const std::vector<BillLine> &lines, const std::string &payment_mode)
{
    if (!is_gst_template(shop_receipt_template(db)) || bill_mode(payment_mode) == "complimentary")
        return Decimal();
    // Each line at its item's rate, as the reprinted receipt shows it.
    std::vector<CartLine> taxed;
    // A unit price that does not parse counts as 0, so that line adds no tax but does not stop the
    // correction.
    for (const BillLine &line : lines) {
        Decimal price;
        taxed.emplace_back(line.item_id, line.item_name,
            Decimal::try_parse(line.unit_price, price) ? price : Decimal(0), line.qty,
            db.item_gst_rate(line.item_id));
    }
    return bill_gst_tax(taxed, shop_gst_rate(db));
}

SavedCorrection save_and_reprint_correction(LocalDB &db, const RecentBill &bill,
    const std::vector<BillLine> &lines, bool is_owner, const std::string &receipts_dir)
{
    // Keyed by line id, so if an id came twice the later quantity would win.
    std::map<std::string, long long> qtys;
    for (const BillLine &line : lines)
        qtys[line.id] = line.qty;
    const Decimal tax = correction_tax(db, lines, bill.payment_mode);

    SavedCorrection saved;
    saved.correction = db.update_bill_quantities(bill.local_id, qtys, is_owner, tax);

    // The corrected bill and its upload are committed: from here on every failure is reported.
    try {
        // value() uses its fallback only when the key is missing; a member of the wrong type
        // raises, which ends up in file_error like a failed layout.
        const nlohmann::ordered_json &payload = saved.correction.payload;
        saved.receipt_text = bill_receipt_text(receipt_layout(db),
            { bill.bill_number, saved.correction.created_at, saved.correction.lines,
                decimal_member(payload, "discount"), decimal_member(payload, "total"),
                payload.value("payment_mode", bill_mode(bill.payment_mode)),
                payload.value("counter_code", std::string()) });
        if (!receipts_dir.empty())
            saved.receipt_path = save_receipt_file(saved.receipt_text, receipts_dir, bill.bill_number);
    } catch (const std::exception &error) {
        saved.file_error = error.what();
    }
    // The text is assigned before the file is written, so a failed write still prints; it is empty
    // when the layout itself raised.
    saved.print = saved.receipt_text.empty() ? PrintResult { false, "Receipt not printed" }
                                             : try_print_receipt(saved.receipt_text, &db, false, KEPT);
    return saved;
}

QString correction_outcome_text(const SavedCorrection &saved, bool folder_given)
{
    // The note is cut together with the space before it: a 20-character note removes 21
    // characters.
    QString printer = QString::fromStdString(saved.print.message);
    const QString file_note = QString::fromLatin1(RECEIPT_FILE_KEPT);
    // The printer's messages take the file for granted; without it they must not say it was saved.
    if (!saved.receipt_path && printer.endsWith(QLatin1Char(' ') + file_note))
        printer.chop(file_note.size() + 1);
    if (!folder_given)
        return printer;
    const QString file = saved.receipt_path
        ? QStringLiteral("File: ") + QString::fromStdString(*saved.receipt_path)
        : QStringLiteral("File: could not be written — ") + QString::fromStdString(saved.file_error);
    return printer + QLatin1Char('\n') + file;
}

} // namespace brewnest
