/*
 * Moves the receipt and printer cards between typed fields and stored settings. Receipt fields are
 * checked, shaped into one JSON body, saved and queued in the local store, then sent to the
 * service, and how that call ends decides the message shown. Printer fields go to the local store
 * alone. Nothing is kept between calls: the store is the only shared state, so a test page follows
 * the settings last saved, not unsaved changes on the form.
 */
#include "workflows/receipt_printer_settings.h"

#include "billing/gst.h"
#include "billing/upi_intent.h"
#include "core/decimal.h"
#include "core/errors.h"
#include "core/utf8_text.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/api_error.h"
#include "services/printer.h"
#include "services/receipt_settings.h"

namespace brewnest {

namespace {

nlohmann::ordered_json text_or_null(const std::string &text)
{
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// Goes through QString because its toUpper follows Unicode, while a byte-wise conversion would
// miss or damage letters outside ASCII in UTF-8 text.
std::string upper(const std::string &text)
{
    return QString::fromStdString(text).toUpper().toStdString();
}

} // namespace

bool template_prints_gst(const std::string &template_value)
{
    return is_gst_template(template_value);
}

QString template_hint(const std::string &template_value)
{
    if (template_prints_gst(template_value))
        return QStringLiteral(
            "Each item uses the GST % from Excel. Fallback rate is only for items with a blank "
            "GST % column. GSTIN is optional.");
    return QStringLiteral(
        "Simple template \u2014 no GST breakdown. Choose a GST template to print tax lines on bills.");
}

ReceiptFields load_receipt_fields(const LocalDB *store)
{
    ReceiptFields fields;
    if (store == nullptr)
        return fields;
    fields.receipt_template = store->setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE);
    fields.address = store->get_setting(SETTING_SHOP_ADDRESS, "");
    fields.phone = store->get_setting(SETTING_RECEIPT_PHONE, "");
    fields.gstin = store->get_setting(SETTING_GSTIN, "");
    fields.gst_rate = shop_gst_rate_text(*store);
    fields.upi_vpa = store->get_setting(SETTING_UPI_VPA, "");
    fields.upi_payee_name = store->get_setting(SETTING_UPI_PAYEE_NAME, "");
    // A missing key reads as "0", and text other than exactly "1" leaves the box unticked.
    fields.upi_qr_every_bill = store->get_setting(SETTING_UPI_QR_EVERY_BILL, "0") == "1";
    return fields;
}

// Both checks trim first, as receipt_settings_body does, so the text checked is the text sent.
// Blank fields pass: a blank rate later becomes the default and a blank UPI ID becomes null.
// Checking stops at the first problem, so a rate of "abc" hides a bad UPI ID until the rate is
// corrected.
std::optional<FieldProblem> receipt_fields_problem(const ReceiptFields &typed)
{
    const std::string rate = trim(typed.gst_rate);
    Decimal parsed;
    if (!rate.empty() && !Decimal::try_parse(rate, parsed))
        return FieldProblem { QStringLiteral("GST rate"),
            QStringLiteral("Enter a valid GST rate (e.g. 5).") };
    const std::string vpa = trim(typed.upi_vpa);
    if (!vpa.empty() && !is_valid_upi_vpa(vpa))
        return FieldProblem { QStringLiteral("UPI ID"),
            QStringLiteral("Enter the shop's UPI ID as name@bank, for example chaicorner@okaxis: letters, "
                           "digits, dots, hyphens or underscores, then one @ and the bank's handle. "
                           "Leave it empty for no UPI code on bills.") };
    return std::nullopt;
}

nlohmann::ordered_json receipt_settings_body(const ReceiptFields &typed)
{
    // The check is repeated here so the body cannot be built from unchecked fields; Decimal::parse
    // below relies on try_parse having accepted the same text.
    if (const auto problem = receipt_fields_problem(typed))
        throw UserError(problem->text.toStdString());
    std::string rate_text = trim(typed.gst_rate);
    if (rate_text.empty())
        rate_text = DEFAULT_GST_RATE;
    // The rate goes out as text, not as a JSON number, so its decimal digits never pass through
    // binary floating point. The flag stays a JSON boolean here, although the local setting is
    // read back as "1" or "0".
    return {
        { "receipt_template",
            typed.receipt_template.empty() ? std::string(DEFAULT_RECEIPT_TEMPLATE) : typed.receipt_template },
        { "address", text_or_null(trim(typed.address)) },
        { "receipt_phone", text_or_null(trim(typed.phone)) },
        { "gstin", text_or_null(upper(trim(typed.gstin))) },
        { "gst_rate", Decimal::parse(rate_text).to_string() },
        { SETTING_UPI_VPA, text_or_null(trim(typed.upi_vpa)) },
        { SETTING_UPI_PAYEE_NAME, text_or_null(trim(typed.upi_payee_name)) },
        { SETTING_UPI_QR_EVERY_BILL, typed.upi_qr_every_bill },
    };
}

ReceiptSaveOutcome save_receipt_settings(
    LocalDB &store, const ApiClient &api, const std::string &shop_id, const nlohmann::ordered_json &body)
{
    // Saving and queuing come before the request, so losing the connection or closing the program
    // midway still leaves an entry for the next sync. The returned value identifies that entry
    // when it is dropped or finished below.
    const std::string queued
        = store.save_receipt_settings_locally(shop_id, body, receipt_settings_values(body));
    nlohmann::ordered_json answer;
    try {
        answer = api.update_receipt_settings(shop_id, body);
    } catch (const ApiError &error) {
        // Only a refusal that counts as final takes the entry out of the queue. Other error
        // statuses are reported just like a lost connection, because sending again may succeed.
        if (!refused_for_good(error.status()))
            return { ReceiptSaveOutcome::State::queued, {} };
        // Left in the queue, the same body would be sent and refused again at the next sync.
        store.drop_queued_receipt_settings(queued);
        return { ReceiptSaveOutcome::State::refused, shown_message(error) };
    } catch (const std::exception &) {
        // The request may or may not have reached the service before this failure; the entry stays
        // queued in both cases.
        return { ReceiptSaveOutcome::State::queued, {} };
    }
    SettingValues stored;
    // The answer is converted before the queue entry is finished, so an unusable answer leaves the
    // entry in place.
    try {
        stored = receipt_settings_values(answer);
    } catch (const UserError &) {
        // An answer this PC cannot print from; the body goes out again with the next sync.
        return { ReceiptSaveOutcome::State::queued, {} };
    }
    store.finish_receipt_settings_upload(queued, stored);
    return { ReceiptSaveOutcome::State::sent, {} };
}

QString receipt_save_message(const ReceiptSaveOutcome &outcome)
{
    // The refused case leaves the switch for the return at the end, the only text that needs the
    // service's words.
    switch (outcome.state) {
    case ReceiptSaveOutcome::State::sent:
        return QStringLiteral("Receipt settings saved. They will print on bills from this POS.");
    case ReceiptSaveOutcome::State::queued:
        return QStringLiteral(
            "Receipt settings saved on this PC. They will be sent to the cloud service with the next sync.");
    case ReceiptSaveOutcome::State::refused:
        break;
    }
    return QStringLiteral("Receipt settings saved on this PC only: the cloud service refused them (%1). "
                          "The next menu download brings back the service's copy.")
        .arg(QString::fromStdString(outcome.refusal));
}

// With queues A and B installed and C saved, the list reads None, A, B, C, Network printer. When B
// is the saved one, it appears once.
std::vector<PrinterEntry> printer_entries(const std::vector<std::string> &installed, const std::string &keep)
{
    std::vector<PrinterEntry> entries { { "None \u2014 save receipt file only", "" } };
    // An empty setting is matched by the "None" entry and a network setting by the last entry, so
    // neither needs a row of its own.
    bool found = keep.empty() || is_network_entry(keep);
    for (const std::string &name : installed) {
        entries.push_back({ name, name });
        found = found || name == keep;
    }
    // A saved queue that is not installed at the moment stays selectable, so the saved choice
    // still has a row to select.
    if (!found)
        entries.push_back({ keep, keep });
    entries.push_back({ "Network printer\u2026", NETWORK_PRINTER_PREFIX });
    return entries;
}

bool is_network_entry(const std::string &entry_name)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It accepts the bare prefix of the list entry as well as a setting with an address
    // after it.
    return entry_name.rfind(NETWORK_PRINTER_PREFIX, 0) == 0;
}

// For a queue or "None" the typed address is ignored, so leftover text in that field does no harm.
// A network setting is built from the parsed address, not from the raw text.
std::string chosen_printer_setting(const std::string &entry_name, const std::string &typed_address)
{
    if (!is_network_entry(entry_name))
        return entry_name;
    return printer_setting(parse_network_address(typed_address));
}

QString printer_card_hint()
{
    const QString network = QStringLiteral("A network receipt printer (Ethernet or Wi-Fi) needs no driver: "
                                           "choose \u201cNetwork printer\u2026\u201d "
                                           "and type its address. Saved on this PC only.");
#ifdef _WIN32
    return QStringLiteral(
               "Install your thermal printer's Windows driver first (from the printer box or brand "
               "website). It then appears in this list. ")
        + network;
#else
    return QStringLiteral("Printers set up in CUPS (the system's printer settings) appear in this list. ")
        + network;
#endif
}

PrinterFields load_printer_fields(const LocalDB &store)
{
    PrinterFields fields;
    fields.printer = store.get_setting(SETTING_PRINTER, "");
    fields.paper_mm = paper_mm(&store);
    fields.cut = store.get_setting(SETTING_CUT, "1") == "1";
    fields.open_drawer = store.get_setting(SETTING_DRAWER, "0") == "1";
    fields.counter_code = counter_code(store);
    return fields;
}

void save_printer_fields(LocalDB &store, const PrinterFields &fields)
{
    // The counter code goes first because storing it can throw; further down, a bad code would
    // leave some of the printer settings already changed.
    store.set_setting(SETTING_COUNTER_CODE, fields.counter_code);
    store.set_setting(SETTING_PRINTER, fields.printer);
    store.set_setting(SETTING_PAPER, fields.paper_mm.empty() ? std::string("58") : fields.paper_mm);
    store.set_setting(SETTING_CUT, fields.cut ? "1" : "0");
    store.set_setting(SETTING_DRAWER, fields.open_drawer ? "1" : "0");
}

TestPrintOutcome print_test_page(const LocalDB &store)
{
    // The line width comes from the saved paper setting, so a new width has to be saved before the
    // test page shows it.
    const PrintResult result = print_text(&store, test_page(receipt_columns(&store)), false, "");
    const QString message = QString::fromStdString(result.message);
    if (!result.ok)
        return { false, message };
    return { true, message + QStringLiteral(".\nCheck that every line fits on one row.") };
}

} // namespace brewnest
