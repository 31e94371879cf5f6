/*
 * Shows and saves two separate groups of settings: what is printed on the bill, which goes through
 * the service and the local store, and this PC's printer, which goes to the local store only.
 * set_context() just stores its arguments, and reload() then fills both cards. In each card a load
 * function fills the widgets and a save function collects them into a fields struct and writes it.
 * The drop-downs have handlers that adjust the dependent fields, so the loading code blocks their
 * signals while it rebuilds or selects entries and calls the handler once afterwards.
 */
#include "ui/admin/admin_receipt_panel.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "services/printer_target.h"
#include "services/spooler.h"
#include "ui/admin/admin_widgets.h"
#include "ui/message_boxes.h"
#include "ui/theme/design.h"
#include "ui/user_action.h"
#include "workflows/receipt_printer_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace brewnest {

namespace {

// The object name must be plain Latin-1 text. The field has no parent until a form takes it in.
QLineEdit *line_edit(const char *object_name, const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(object_name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The stretch in front takes up the spare width and pushes the buttons to the right edge.
QHBoxLayout *right_aligned(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

std::string trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed().toStdString();
}

} // namespace

AdminReceiptPanel::AdminReceiptPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    SectionCard receipt = section_card(QStringLiteral("Receipt settings"),
        QStringLiteral("Choose Simple for no GST, or a GST template to print tax breakdown on bills."));
    template_hint_ = new QLabel;
    template_hint_->setObjectName(QStringLiteral("sectionHint"));
    template_hint_->setWordWrap(true);
    receipt.layout->addWidget(template_hint_);
    auto *receipt_form = new QFormLayout;
    receipt_form->setSpacing(10);
    receipt_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    template_ = new QComboBox;
    template_->setObjectName(QStringLiteral("receiptTemplate"));
    // The label is what the user sees and the value is what is stored; code that looks up or saves
    // a template uses the value.
    for (const ReceiptTemplate &entry : RECEIPT_TEMPLATES)
        template_->addItem(QString::fromUtf8(entry.label), QString::fromLatin1(entry.value));
    address_ = line_edit("receiptAddress", QStringLiteral("Shop address on the bill"));
    phone_ = line_edit("receiptPhone", QStringLiteral("Phone on the bill"));
    gstin_ = line_edit("receiptGstin", QStringLiteral("15-character GSTIN"));
    rate_ = line_edit("receiptGstRate", QStringLiteral("e.g. 5"));
    // Stands until the first reload() puts the loaded rate here.
    rate_->setText(QStringLiteral("5"));
    receipt_form->addRow(QStringLiteral("Template"), template_);
    receipt_form->addRow(QStringLiteral("Address"), address_);
    receipt_form->addRow(QStringLiteral("Phone"), phone_);
    receipt_form->addRow(QStringLiteral("GSTIN"), gstin_);
    receipt_form->addRow(QStringLiteral("Fallback GST %"), rate_);
    upi_vpa_ = line_edit("receiptUpiVpa", QStringLiteral("shopname@bank, for the QR code on UPI bills"));
    upi_payee_ = line_edit("receiptUpiPayee", QStringLiteral("Name the customer's UPI app shows"));
    // As long as the service keeps them.
    upi_vpa_->setMaxLength(100);
    upi_payee_->setMaxLength(100);
    upi_every_bill_ = new QCheckBox(QStringLiteral("Print the UPI QR code on every bill"));
    upi_every_bill_->setObjectName(QStringLiteral("receiptUpiEveryBill"));
    receipt_form->addRow(QStringLiteral("UPI ID"), upi_vpa_);
    receipt_form->addRow(QStringLiteral("UPI payee name"), upi_payee_);
    receipt_form->addRow(upi_every_bill_);
    receipt.layout->addLayout(receipt_form);
    auto *save_receipt = pointing_button(QStringLiteral("Save receipt settings"), "adminPrimary");
    receipt.layout->addLayout(right_aligned({ save_receipt }));
    layout->addWidget(receipt.card);

    SectionCard printer = section_card(QStringLiteral("Printer"), printer_card_hint());
    auto *printer_form = new QFormLayout;
    // Kept as a member because _on_printer_choice() hides and shows the address row through the
    // form.
    printer_form_ = printer_form;
    printer_form->setSpacing(10);
    printer_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    printer_ = new QComboBox;
    printer_->setObjectName(QStringLiteral("printerChoice"));
    printer_->setMinimumHeight(36);
    printer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *refresh = pointing_button(QStringLiteral("Refresh"), "ghostBtn");
    auto *printer_row = new QHBoxLayout;
    printer_row->addWidget(printer_, 1);
    printer_row->addWidget(refresh);
    paper_ = new QComboBox;
    paper_->setObjectName(QStringLiteral("printerPaper"));
    // The data strings "58" and "80" are what is saved as paper_mm and what _load_printer() looks
    // up again.
    paper_->addItem(QStringLiteral("58 mm (32 characters)"), QStringLiteral("58"));
    paper_->addItem(QStringLiteral("80 mm (48 characters)"), QStringLiteral("80"));
    cut_ = new QCheckBox(QStringLiteral("Cut paper after each bill"));
    drawer_ = new QCheckBox(QStringLiteral("Open cash drawer on cash bills"));
    cut_->setObjectName(QStringLiteral("printerCut"));
    drawer_->setObjectName(QStringLiteral("printerDrawer"));
    address_field_ = line_edit("printerAddress", QStringLiteral("192.168.1.50 or 192.168.1.50:9100"));
    printer_form->addRow(QStringLiteral("Printer"), printer_row);
    printer_form->addRow(QStringLiteral("Address"), address_field_);
    printer_form->addRow(QStringLiteral("Paper width"), paper_);
    counter_code_ = line_edit("counterCode", QStringLiteral("A, B… empty for a one-counter shop"));
    counter_code_->setMaxLength(3);
    printer_form->addRow(cut_);
    printer_form->addRow(drawer_);
    printer_form->addRow(QStringLiteral("Counter code"), counter_code_);
    printer.layout->addLayout(printer_form);
    auto *test = pointing_button(QStringLiteral("Test print"), "ghostBtn");
    auto *save_printer = pointing_button(QStringLiteral("Save printer settings"), "adminPrimary");
    printer.layout->addLayout(right_aligned({ test, save_printer }));
    layout->addWidget(printer.card);
    layout->addStretch(1);

    // Connected after the template and paper lists are filled, so filling them triggers no
    // handler. The two direct calls at the end set the starting state instead.
    connect(template_, &QComboBox::currentIndexChanged, this, &AdminReceiptPanel::_on_template);
    connect(save_receipt, &QPushButton::clicked, this, &AdminReceiptPanel::_save_receipt);
    connect(refresh, &QPushButton::clicked, this, &AdminReceiptPanel::_reload_printers);
    connect(printer_, &QComboBox::currentIndexChanged, this, &AdminReceiptPanel::_on_printer_choice);
    connect(test, &QPushButton::clicked, this, &AdminReceiptPanel::_test_print);
    // Not quiet, so a successful save is confirmed with a message; the test print saves quietly.
    connect(save_printer, &QPushButton::clicked, this, [this] { _save_printer(false); });

    _on_template();
    _on_printer_choice();
}

// Changes nothing on screen; the caller has to follow with reload(). The database is not owned.
void AdminReceiptPanel::set_context(std::shared_ptr<ApiClient> api, std::string shop_id, LocalDB *db)
{
    api_ = std::move(api);
    shop_id_ = std::move(shop_id);
    db_ = db;
}

// The label of the entry now selected, saved or not.
QString AdminReceiptPanel::template_text() const
{
    return template_->currentText();
}

void AdminReceiptPanel::reload()
{
    _show_receipt_fields(load_receipt_fields(db_));
    _load_printer();
}

void AdminReceiptPanel::_show_receipt_fields(const ReceiptFields &fields)
{
    // A stored value that matches no entry gives -1, and the first template is selected in its
    // place.
    const int index = template_->findData(QString::fromStdString(fields.receipt_template));
    {
        // Without the blocker a changed index would run _on_template(), and so emit
        // template_changed, before the fields below are filled. The call at the end covers both a
        // changed and an unchanged index, once.
        const QSignalBlocker blocker(template_);
        template_->setCurrentIndex(index < 0 ? 0 : index);
    }
    address_->setText(QString::fromStdString(fields.address));
    phone_->setText(QString::fromStdString(fields.phone));
    gstin_->setText(QString::fromStdString(fields.gstin));
    rate_->setText(QString::fromStdString(fields.gst_rate));
    upi_vpa_->setText(QString::fromStdString(fields.upi_vpa));
    upi_payee_->setText(QString::fromStdString(fields.upi_payee_name));
    upi_every_bill_->setChecked(fields.upi_qr_every_bill);
    _on_template();
}

void AdminReceiptPanel::_on_template()
{
    const std::string value = template_->currentData().toString().toStdString();
    const bool gst = template_prints_gst(value);
    // Disabling keeps the text, so switching to a template without GST and back loses nothing, and
    // _save_receipt() still reads both fields.
    gstin_->setEnabled(gst);
    rate_->setEnabled(gst);
    template_hint_->setText(template_hint(value));
    // Also emitted while loading, not just when the user picks a template, so listeners must cope
    // with it at any reload.
    emit template_changed();
}

// Collects the form, checks it, sends it and then shows what was stored. Each early return leaves
// the typed text in the form for another try.
void AdminReceiptPanel::_save_receipt()
{
    // All three are dereferenced or sent below, so the save stops here if the panel has no
    // service, shop or database.
    if (api_ == nullptr || shop_id_.empty() || db_ == nullptr) {
        QMessageBox::information(
            this, brewnest::tr("staff.owner_only"), brewnest::tr("staff.owner_only_msg"));
        return;
    }
    ReceiptFields typed;
    typed.receipt_template = template_->currentData().toString().toStdString();
    typed.address = trimmed(address_);
    typed.phone = trimmed(phone_);
    typed.gstin = trimmed(gstin_);
    typed.gst_rate = trimmed(rate_);
    typed.upi_vpa = trimmed(upi_vpa_);
    typed.upi_payee_name = trimmed(upi_payee_);
    typed.upi_qr_every_bill = upi_every_bill_->isChecked();
    // Checked before the save, so input with a problem reaches neither the service nor the store.
    if (const auto problem = receipt_fields_problem(typed)) {
        show_box(this, QMessageBox::Warning, problem->title, problem->text);
        return;
    }
    // Filled inside the action. Reading *outcome further down relies on run_user_action()
    // returning true only when the action ran to its end.
    std::optional<ReceiptSaveOutcome> outcome;
    if (!run_user_action(this, QStringLiteral("Receipt settings"),
            [&] { outcome = save_receipt_settings(*db_, *api_, shop_id_, receipt_settings_body(typed)); }))
        return;
    // The fields show what is stored now: the GSTIN in capitals, the service's copy when it answered.
    _show_receipt_fields(load_receipt_fields(db_));
    // Sent after the fields were loaded again, so a listener that asks for template_text() gets
    // the stored choice.
    emit receipt_saved();
    const QString message = receipt_save_message(*outcome);
    // A refusal carries the service's own words, shown as they stand.
    if (outcome->state == ReceiptSaveOutcome::State::refused)
        show_box(this, QMessageBox::Warning, QStringLiteral("Receipt settings"), message);
    else
        show_box(this, QMessageBox::Information, QStringLiteral("Saved"), message);
}

// Rebuilds the printer list around the printer to keep: the one now selected, or the saved one
// when the selection is empty. The Refresh button therefore does not throw away a choice that has
// not been saved.
void AdminReceiptPanel::_reload_printers()
{
    std::string keep = printer_->currentData().toString().toStdString();
    if (keep.empty() && db_ != nullptr)
        keep = load_printer_fields(*db_).printer;
    std::vector<std::string> installed;
    // If the printers cannot be listed, the user is told and the work goes on with an empty list,
    // so the drop-down is still built from the printer to keep.
    try {
        installed = list_printers();
    } catch (const std::exception &error) {
        show_box(this, QMessageBox::Warning, QStringLiteral("Printer"), QString::fromUtf8(error.what()));
    }
    {
        // clear() and the first addItem() change the current index, and each change would
        // otherwise run _on_printer_choice() on a half-built list.
        const QSignalBlocker blocker(printer_);
        printer_->clear();
        for (const PrinterEntry &entry : printer_entries(installed, keep))
            printer_->addItem(QString::fromStdString(entry.label), QString::fromStdString(entry.name));
        const bool network = is_network_entry(keep);
        // The network entry is taken to be the last one, because its data need not equal a full
        // saved address; other printers are found by name. A name that is not in the list gives -1
        // and selects the first entry.
        const int index = network ? printer_->count() - 1 : printer_->findData(QString::fromStdString(keep));
        printer_->setCurrentIndex(index < 0 ? 0 : index);
        // A saved network printer shows its address; one being typed keeps what was typed.
        if (network && keep != NETWORK_PRINTER_PREFIX) {
            // A saved address that cannot be parsed empties the field instead of breaking off the
            // reload.
            try {
                address_field_->setText(QString::fromStdString(printer_label(parse_printer_setting(keep))));
            } catch (const UserError &) {
                address_field_->clear();
            }
        }
    }
    // The signals were blocked above, so the address row is brought in line with the new selection
    // here.
    _on_printer_choice();
}

void AdminReceiptPanel::_on_printer_choice()
{
    const bool network = is_network_entry(printer_->currentData().toString().toStdString());
    // Hides the caption along with the field, which hiding the field alone would not do.
    printer_form_->setRowVisible(address_field_, network);
    // Focus moves only when the panel is on screen, so loading it behind another tab does not take
    // the cursor away from the user.
    if (network && isVisible())
        address_field_->setFocus();
}

// Turns the selection and the typed address into the text to be stored. No value means the address
// was refused and the user has already seen why, so the caller just stops. An empty string is
// still a value and is not treated as a refusal.
std::optional<std::string> AdminReceiptPanel::_chosen_printer()
{
    try {
        return chosen_printer_setting(
            printer_->currentData().toString().toStdString(), address_field_->text().toStdString());
    } catch (const UserError &error) {
        show_box(
            this, QMessageBox::Warning, QStringLiteral("Printer address"), QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void AdminReceiptPanel::_load_printer()
{
    // The list keeps what the drop-down shows; loading starts from the saved printer instead.
    printer_->setCurrentIndex(0);
    // Cleared first because _reload_printers() fills the address only for a saved network printer;
    // an address typed earlier would otherwise remain.
    address_field_->clear();
    _reload_printers();
    // Without a database the widgets show the defaults of PrinterFields.
    const PrinterFields fields = db_ != nullptr ? load_printer_fields(*db_) : PrinterFields {};
    // A paper width that is not offered falls back to the first entry, 58 mm.
    const int paper = paper_->findData(QString::fromStdString(fields.paper_mm));
    paper_->setCurrentIndex(paper < 0 ? 0 : paper);
    cut_->setChecked(fields.cut);
    drawer_->setChecked(fields.open_drawer);
    counter_code_->setText(QString::fromStdString(fields.counter_code));
}

// Returns true only once the settings are stored. A missing database gives false without a
// message; a refused address or a failed write gives false after a message box. quiet holds back
// only the confirmation, not the warnings.
bool AdminReceiptPanel::_save_printer(bool quiet)
{
    if (db_ == nullptr)
        return false;
    const std::optional<std::string> chosen = _chosen_printer();
    if (!chosen)
        return false;
    // The struct is filled completely before anything is written, so a refused address above
    // leaves the stored settings as they were.
    PrinterFields fields;
    fields.printer = *chosen;
    fields.paper_mm = paper_->currentData().toString().toStdString();
    fields.cut = cut_->isChecked();
    fields.open_drawer = drawer_->isChecked();
    fields.counter_code = trimmed(counter_code_);
    try {
        save_printer_fields(*db_, fields);
    } catch (const std::exception &error) {
        show_box(this, QMessageBox::Warning, QStringLiteral("Printer"), QString::fromUtf8(error.what()));
        return false;
    }
    if (!quiet)
        QMessageBox::information(
            this, QStringLiteral("Saved"), QStringLiteral("Printer settings saved for this PC."));
    return true;
}

void AdminReceiptPanel::_test_print()
{
    // An entry with empty data stands for no printer, and stopping here keeps the test from saving
    // that as the setting.
    if (printer_->currentData().toString().isEmpty()) {
        QMessageBox::information(
            this, QStringLiteral("Test print"), QStringLiteral("Choose a printer first."));
        return;
    }
    // The test page is printed from the database and not from the form, so the form has to be
    // saved first. The settings stay saved even if the print then fails.
    if (!_save_printer(true))
        return;
    // db_ cannot be null here, because _save_printer() returns false without a database.
    const TestPrintOutcome outcome = print_test_page(*db_);
    if (outcome.ok)
        show_box(this, QMessageBox::Information, QStringLiteral("Test print"), outcome.message);
    else
        show_box(this, QMessageBox::Warning, QStringLiteral("Test print"), outcome.message);
}

} // namespace brewnest
