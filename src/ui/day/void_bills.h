#pragma once
// Recent bills and their quantity correction: the table of recent bills, a new total quantity
// spread over a bill's lines, the corrected bill saved and queued again, its receipt saved and
// printed.

#include "db/bill_records.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace brewnest {

class LocalDB;

class VoidBillsDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { COL_BILL = 0, COL_AMOUNT, COL_QTY, COL_PAY, COL_STATUS, COL_TIME };

    // An owner sees the shop's 50 newest bills; anyone else their own three newest of today.
    // An empty `receipts_dir` saves no receipt file.
    VoidBillsDialog(LocalDB &db, bool is_owner, std::string username, std::string receipts_dir,
        QWidget *parent = nullptr);

private:
    void reload();
    std::optional<int> _selected_row() const;
    void _apply_qty_to_row(int row, int total);
    void _on_qty_item_changed(QTableWidgetItem *cell);
    QString _build_reason() const;
    void _update_selected();
    void _set_cell(
        int row, int column, const QString &text, Qt::Alignment alignment, bool editable, bool voided);

    LocalDB &db_;
    bool is_owner_;
    std::string username_;
    std::string receipts_dir_;

    std::vector<RecentBill> bills_;
    std::vector<std::vector<BillLine>> lines_; // per table row; empty for a voided bill
    bool writing_ = false; // set while the dialog writes cells itself

    QTableWidget *table_ = nullptr;
    QComboBox *reason_ = nullptr;
    QLineEdit *note_ = nullptr;
};

// Runs the dialog of recent bills and quantity correction.
void run_void_bills_dialog(LocalDB &db, bool is_owner, const std::string &username,
    const std::string &receipts_dir, QWidget *parent);

} // namespace brewnest
