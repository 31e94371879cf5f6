#pragma once
// The end-of-shift reconciliation of one user on one business date: the cash their bills took
// in, the expenses paid out of the drawer, and the cash counted now, saved as one counter close.

#include "db/day_records.h"

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace brewnest {

class LocalDB;

// An amount typed into the dialog: trimmed, empty as 0, rounded to two places half to even;
// text that is not a finite decimal number counts as 0.
Decimal read_amount(const QString &text);

// The stored `particular` of an expense: the English label of its kind, for `other` followed
// by " — " and the trimmed detail.
std::string expense_particular(const std::string &kind, const QString &detail);

class CounterCloseDialog : public QDialog {
    Q_OBJECT
public:
    // `cashier` is trimmed; an empty one reconciles the whole day (all users' bills and expenses).
    CounterCloseDialog(LocalDB &db, const std::string &cashier, QWidget *parent = nullptr);

    // The close record, computed afresh from the current expenses and fields.
    CounterClose payload() const;

private:
    void _on_expense_type_changed();
    void _reload_expenses();
    void _add_expense();
    void _delete_expense(const std::string &expense_id);
    void _load_previous();
    void _save();

    QWidget *_build_body();

    LocalDB &db_;
    std::string cashier_;
    std::string biz_date_;
    DayTotals totals_; // read once when the dialog opens

    QComboBox *expense_type_ = nullptr;
    QLineEdit *expense_detail_ = nullptr;
    QLineEdit *expense_amount_ = nullptr;
    QTableWidget *expense_table_ = nullptr;
    QLabel *expense_total_ = nullptr;
    QLineEdit *counted_ = nullptr;
    QPlainTextEdit *notes_ = nullptr;
};

// Runs the dialog; it saves the close locally before it is accepted and returns it; none when
// cancelled.
std::optional<CounterClose> run_counter_close_dialog(
    LocalDB &db, const std::string &cashier, QWidget *parent);

} // namespace brewnest
