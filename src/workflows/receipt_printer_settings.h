#pragma once
// What the Admin page's receipt and printer cards read and write, below the widgets. Receipt
// settings belong to the shop (kept locally and sent to the cloud service); printer settings
// belong to this PC and stay in the local settings.

#include "db/settings.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace brewnest {

class ApiClient;
class LocalDB;

struct ReceiptTemplate {
    const char *value;
    const char *label;
};
inline constexpr std::array<ReceiptTemplate, 3> RECEIPT_TEMPLATES = { {
    { "simple", "Simple (no GST)" },
    { "gst_cgst_sgst", "GST \u2014 CGST + SGST" },
    { "gst_igst", "GST \u2014 IGST" },
} };

bool template_prints_gst(const std::string &template_value);
// The line under the card's hint that explains the chosen template.
QString template_hint(const std::string &template_value);

// The receipt card as typed (or as loaded).
struct ReceiptFields {
    std::string receipt_template = DEFAULT_RECEIPT_TEMPLATE;
    std::string address;
    std::string phone;
    std::string gstin;
    std::string gst_rate = DEFAULT_GST_RATE;
    std::string upi_vpa; // empty: no UPI code
    std::string upi_payee_name;
    bool upi_qr_every_bill = false;
};

// The local settings, an empty value counting as its default; all defaults without a store.
ReceiptFields load_receipt_fields(const LocalDB *store);

// What is wrong with a typed field, under the title of the box that says so.
struct FieldProblem {
    QString title;
    QString text;
};
// The first field that cannot be saved: a rate that is not a finite decimal number, a UPI ID that
// is not `name@bank`. None when all can.
std::optional<FieldProblem> receipt_fields_problem(const ReceiptFields &typed);

// The body the service stores: texts trimmed (empty ones null), the GSTIN in capitals, the
// rate as decimal text ("5" for an empty field), the every-bill flag as true or false. Throws
// UserError with the problem's text for fields that cannot be saved.
nlohmann::ordered_json receipt_settings_body(const ReceiptFields &typed);

struct ReceiptSaveOutcome {
    enum class State {
        sent, // the service stored them; its answer is stored here
        queued, // saved on this PC; the service could not be reached and gets them with the next sync
        refused, // saved on this PC only; the service refused them and the next menu download
                 // brings its copy back
    };
    State state;
    std::string refusal; // the service's words, when refused
};
// Stores the body locally and queues it at once, then sends it and stores the service's answer
// over the local values. Only the local store's failures raise.
ReceiptSaveOutcome save_receipt_settings(
    LocalDB &store, const ApiClient &api, const std::string &shop_id, const nlohmann::ordered_json &body);
// The "Saved" box's text for the outcome.
QString receipt_save_message(const ReceiptSaveOutcome &outcome);

struct PrinterEntry {
    std::string label;
    std::string name; // empty for "none", NETWORK_PRINTER_PREFIX for "Network printer…"
};
// "None" first, then the installed queues, then the saved queue `keep` when it is not among them,
// then "Network printer…", whose address is typed beside the list.
std::vector<PrinterEntry> printer_entries(const std::vector<std::string> &installed, const std::string &keep);
bool is_network_entry(const std::string &entry_name);
// The printer setting for the chosen entry; the network entry takes the typed address. Throws
// UserError for an address that does not read.
std::string chosen_printer_setting(const std::string &entry_name, const std::string &typed_address);
// The card's hint: where the list's printers come from on this system.
QString printer_card_hint();

struct PrinterFields {
    std::string printer;
    std::string paper_mm = "58";
    bool cut = true;
    bool open_drawer = false;
    std::string counter_code; // empty: one counter
};
// The box is ticked only for exactly "1" (cut defaulting to "1" when missing).
PrinterFields load_printer_fields(const LocalDB &store);
// Throws UserError for a counter code that is not one, before anything is saved.
void save_printer_fields(LocalDB &store, const PrinterFields &fields);

// Prints the test page for the saved paper width without the cash flag; the text the
// owner sees, and whether it printed.
struct TestPrintOutcome {
    bool ok;
    QString message;
};
TestPrintOutcome print_test_page(const LocalDB &store);

} // namespace brewnest
