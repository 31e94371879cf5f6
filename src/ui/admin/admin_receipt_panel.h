#pragma once
// The Admin page's receipt panel: the shop's receipt settings (saved locally and to the cloud
// service) and this PC's printer settings (saved locally only), with a test print.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace brewnest {

class ApiClient;
class LocalDB;
struct ReceiptFields;

class AdminReceiptPanel : public QWidget {
    Q_OBJECT
public:
    explicit AdminReceiptPanel(QWidget *parent = nullptr);

    void set_context(std::shared_ptr<ApiClient> api, std::string shop_id, LocalDB *db);
    // The chosen template's visible text.
    QString template_text() const;
    // Shows the stored receipt and printer settings, dropping unsaved edits.
    void reload();

signals:
    void template_changed();
    void receipt_saved();

private:
    std::shared_ptr<ApiClient> api_;
    std::string shop_id_;
    LocalDB *db_ = nullptr;

    QLabel *template_hint_ = nullptr;
    QComboBox *template_ = nullptr;
    QLineEdit *address_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *gstin_ = nullptr;
    QLineEdit *rate_ = nullptr;
    QLineEdit *upi_vpa_ = nullptr;
    QLineEdit *upi_payee_ = nullptr;
    QCheckBox *upi_every_bill_ = nullptr;
    void _on_template();
    void _save_receipt();
    void _reload_printers();
    void _load_printer();
    bool _save_printer(bool quiet = false);
    void _test_print();
    void _show_receipt_fields(const ReceiptFields &fields);
    void _on_printer_choice();
    // The setting for the card's choice; warns and gives none when the typed address does not read.
    std::optional<std::string> _chosen_printer();

    QComboBox *printer_ = nullptr;
    QFormLayout *printer_form_ = nullptr;
    QLineEdit *address_field_ = nullptr;
    QComboBox *paper_ = nullptr;
    QCheckBox *cut_ = nullptr;
    QCheckBox *drawer_ = nullptr;
    QLineEdit *counter_code_ = nullptr;
};

} // namespace brewnest
