/*
 * Collects the drawer expenses and the counted cash of one cashier's day and stores them as a
 * counter close. The constructor fixes the business date and reads the sales totals once, then
 * fills in the recorded expenses and any earlier close. Adding or deleting an expense writes to
 * the database at once and reloads the table, so those changes remain even when the dialog is
 * cancelled. payload() combines the fixed totals with freshly read expenses and the typed fields,
 * first for _save() and again for the caller after acceptance.
 */
#include "ui/day/counter_close.h"

#include "core/utf8_text.h"
#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "ui/admin/admin_widgets.h"
#include "ui/dialog_frame.h"
#include "ui/message_boxes.h"
#include "ui/user_action.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace brewnest {
namespace {

const QString OTHER = QStringLiteral("other");

QString text_of(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// Unreadable text comes back as 0.00 rather than as an error, so callers that need a real amount
// test for a value above zero. For example, 12.345 becomes 12.34, while 0.004 becomes 0.00 and is
// then refused by _add_expense().
Decimal read_amount(const QString &text)
{
    const std::string trimmed = trim(text.toStdString());
    Decimal value;
    if (!Decimal::try_parse(trimmed.empty() ? std::string("0") : trimmed, value))
        value = Decimal(0);
    try {
        return value.quantize(2);
    } catch (const std::overflow_error &) {
        // More digits than an amount can carry: no amount at all.
        return Decimal(0).quantize(2);
    }
}

// The combo box shows the translated label, but this text is what gets stored, so it does not
// depend on the display language. The detail is ignored for every kind except "other".
std::string expense_particular(const std::string &kind, const QString &detail)
{
    const QString label = en_label("close.expense." + kind);
    if (kind != "other")
        return label.toStdString();
    return (label + QStringLiteral(" — ") + detail.trimmed()).toStdString();
}

// Members are initialised in the order the class declares them, and totals_ needs cashier_ and
// biz_date_ before it; keep that order in the header. The date is read once, so a dialog left open
// past a change of business date still reads and writes the day it was opened for.
CounterCloseDialog::CounterCloseDialog(LocalDB &db, const std::string &cashier, QWidget *parent)
    : QDialog(parent)
    , db_(db)
    , cashier_(trim(cashier))
    , biz_date_(db.biz_date_key())
    , totals_(db.day_payment_totals(biz_date_, cashier_))
{
    setWindowTitle(brewnest::tr("close.title"));
    setSizeGripEnabled(true);
    if (available_area(*this).isEmpty())
        resize(500, 520);
    else
        fit_to_screen(*this, QSize(520, 560));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);

    QString heading_text = brewnest::tr("close.title_date", { { "date", text_of(biz_date_) } });
    if (!cashier_.empty())
        heading_text += QStringLiteral(" — ") + text_of(cashier_);
    auto *heading = new QLabel(heading_text);
    // The heading contains the cashier's name, which must not be interpreted as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("closeHeading"));
    QFont heading_font(QStringLiteral("Segoe UI"), 13);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    outer->addWidget(heading);

    auto *hint = new QLabel(brewnest::tr("close.hint_desktop"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #666;"));
    outer->addWidget(hint);

    // _build_body() creates the table and the input fields, so it has to run before the loading
    // calls at the end of the constructor.
    outer->addWidget(plain_scroll(_build_body()), 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // "&" in a button text marks a shortcut letter; the text's own ampersand is doubled. Enter
    // in a field must never save and send the close, so no button is the default.
    auto *save = dialog_button(
        brewnest::tr("close.save_sync").replace(QLatin1Char('&'), QStringLiteral("&&")), "closeSave");
    auto *close = dialog_button(QStringLiteral("Close"), "closeCancel");
    buttons->addWidget(save);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(save, &QPushButton::clicked, this,
        [this] { run_user_action(this, brewnest::tr("close.title"), [this] { _save(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    _reload_expenses();
    _load_previous();
    // Called by hand because the combo box is filled before its signal is connected, so the
    // initial selection never reached this slot.
    _on_expense_type_changed();
}

QWidget *CounterCloseDialog::_build_body()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *expenses = new QLabel(brewnest::tr("close.expenses"));
    expenses->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(expenses);

    expense_table_ = new QTableWidget(0, 3);
    expense_table_->setObjectName(QStringLiteral("closeExpenseTable"));
    expense_table_->setHorizontalHeaderLabels(
        { brewnest::tr("close.col_particular"), brewnest::tr("close.col_amount"), QString() });
    expense_table_->horizontalHeader()->setStretchLastSection(true);
    expense_table_->verticalHeader()->setVisible(false);
    expense_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    expense_table_->setAlternatingRowColors(true);
    expense_table_->setMaximumHeight(160);
    expense_table_->setColumnWidth(0, 220);
    layout->addWidget(expense_table_);

    auto *add_row = new QHBoxLayout;
    expense_type_ = new QComboBox;
    expense_type_->setObjectName(QStringLiteral("closeExpenseType"));
    // The item's data holds the untranslated id; _add_expense() and _on_expense_type_changed()
    // work from that and not from the visible text.
    for (const std::string &id : CLOSE_EXPENSE_IDS)
        expense_type_->addItem(brewnest::tr("close.expense." + id), text_of(id));
    expense_detail_ = new QLineEdit;
    expense_detail_->setObjectName(QStringLiteral("closeExpenseDetail"));
    expense_detail_->setPlaceholderText(brewnest::tr("close.other_ph"));
    expense_amount_ = new QLineEdit;
    expense_amount_->setObjectName(QStringLiteral("closeExpenseAmount"));
    expense_amount_->setPlaceholderText(brewnest::tr("close.amount_ph"));
    expense_amount_->setMaximumWidth(110);
    auto *add = dialog_button(brewnest::tr("close.add_expense"), "closeAddExpense");
    add_row->addWidget(expense_type_, 2);
    add_row->addWidget(expense_detail_, 2);
    add_row->addWidget(expense_amount_, 1);
    add_row->addWidget(add);
    layout->addLayout(add_row);
    connect(
        expense_type_, &QComboBox::currentIndexChanged, this, &CounterCloseDialog::_on_expense_type_changed);
    const auto add_expense
        = [this] { run_user_action(this, brewnest::tr("close.expense_title"), [this] { _add_expense(); }); };
    connect(add, &QPushButton::clicked, this, add_expense);
    connect(expense_amount_, &QLineEdit::returnPressed, this, add_expense);

    expense_total_
        = new QLabel(brewnest::tr("close.expenses_total", { { "amount", QStringLiteral("0.00") } }));
    expense_total_->setObjectName(QStringLiteral("closeExpenseTotal"));
    layout->addWidget(expense_total_);

    auto *form = new QFormLayout;
    counted_ = new QLineEdit(QStringLiteral("0"));
    counted_->setObjectName(QStringLiteral("closeCounted"));
    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("closeNotes"));
    notes_->setMaximumHeight(56);
    notes_->setPlaceholderText(brewnest::tr("close.notes_ph_desktop"));
    form->addRow(brewnest::tr("close.counted_desktop"), counted_);
    form->addRow(brewnest::tr("close.notes"), notes_);
    layout->addLayout(form);
    layout->addStretch(1);
    return body;
}

// Reads the expenses from the database and the fields as they are now, but takes the sales figures
// from totals_, so bills made while the dialog is open are not included.
CounterClose CounterCloseDialog::payload() const
{
    const Decimal zero = Decimal(0).quantize(2);
    CounterClose close;
    close.biz_date = biz_date_;
    close.cashier = cashier_;
    // Opening and end-of-day petty cash are both recorded as 0.00, so the expected cash includes
    // no opening float, and the whole counted amount goes into owner_amount.
    close.petty_cash = zero;
    close.sales_cash = totals_.cash;
    close.sales_upi = totals_.upi;
    close.sales_total = totals_.sales_total;
    close.complimentary_value = totals_.complimentary_value;
    close.expenses_total = db_.expenses_total(biz_date_, cashier_);
    close.counted_cash = read_amount(counted_->text());
    // Only cash sales count towards the drawer; UPI sales do not. With cash sales of 5000.00 and
    // expenses of 300.00 the expected cash is 4700.00.
    close.expected_cash = (close.sales_cash - close.expenses_total).quantize(2);
    // Counted minus expected, so missing money is negative: 4650.00 counted against 4700.00 gives
    // -50.00, and a surplus is positive.
    close.shortage = (close.counted_cash - close.expected_cash).quantize(2);
    close.eod_petty_cash = zero;
    close.owner_amount = close.counted_cash;
    close.notes = trim(notes_->toPlainText().toStdString());
    close.expenses = db_.list_expenses(biz_date_, cashier_);
    return close;
}

void CounterCloseDialog::_on_expense_type_changed()
{
    const QVariant id = expense_type_->currentData();
    // An empty selection counts as "other", matching the fallback in _add_expense().
    const bool other = !id.isValid() || id.toString() == OTHER;
    expense_detail_->setVisible(other);
    if (other) {
        expense_detail_->setFocus();
    } else {
        // Cleared while hidden, so that an old detail does not reappear when "other" is chosen
        // again.
        expense_detail_->clear();
    }
}

// Rebuilds the whole table from the database and reads the total from there as well, so the rows
// and the sum follow the stored expenses rather than widget state.
void CounterCloseDialog::_reload_expenses()
{
    expense_table_->setRowCount(0);
    for (const ExpenseRow &expense : db_.list_expenses(biz_date_, cashier_)) {
        const int row = expense_table_->rowCount();
        expense_table_->insertRow(row);
        expense_table_->setItem(row, 0, new QTableWidgetItem(text_of(expense.particular)));
        expense_table_->setItem(row, 1, new QTableWidgetItem(text_of(expense.amount)));
        auto *remove = dialog_button(QStringLiteral("✕"), "closeDeleteExpense");
        remove->setFixedWidth(32);
        // The click handler runs long after this loop's expense is gone, so it keeps its own copy
        // of the id.
        const std::string id = expense.id;
        connect(remove, &QPushButton::clicked, this, [this, id] {
            run_user_action(this, brewnest::tr("close.expense_title"), [this, &id] { _delete_expense(id); });
        });
        expense_table_->setCellWidget(row, 2, remove);
    }
    const Decimal total = db_.expenses_total(biz_date_, cashier_);
    expense_total_->setText(
        brewnest::tr("close.expenses_total", { { "amount", text_of(total.to_fixed(2)) } }));
}

void CounterCloseDialog::_add_expense()
{
    const QVariant data = expense_type_->currentData();
    const std::string kind = data.isValid() ? data.toString().toStdString() : std::string("other");
    // "Other" says nothing by itself, so it needs a detail that is not just blanks; the remaining
    // kinds are described by their label.
    if (kind == "other" && expense_detail_->text().trimmed().isEmpty()) {
        show_box(
            this, QMessageBox::Warning, brewnest::tr("close.expense_title"), brewnest::tr("close.other_ph"));
        expense_detail_->setFocus();
        return;
    }
    const Decimal amount = read_amount(expense_amount_->text());
    // Zero, negative and unreadable amounts are all refused here, since read_amount() turns bad
    // text into 0.00.
    if (amount <= Decimal(0)) {
        show_box(this, QMessageBox::Warning, brewnest::tr("close.expense_title"),
            brewnest::tr("close.expense_invalid"));
        return;
    }
    db_.add_expense(expense_particular(kind, expense_detail_->text()), amount, biz_date_, cashier_);
    // The inputs are reset only after the expense is stored; if storing throws, the typed values
    // stay for another try.
    expense_detail_->clear();
    expense_amount_->clear();
    expense_type_->setCurrentIndex(0);
    _reload_expenses();
}

void CounterCloseDialog::_delete_expense(const std::string &expense_id)
{
    db_.delete_expense(expense_id);
    _reload_expenses();
}

// Restores the counted cash and notes of a close already saved for this date and cashier, so that
// it can be corrected. Expenses are not taken from it because _reload_expenses() reads them
// separately. Without an earlier close the count stays at its initial 0, which _save() refuses.
void CounterCloseDialog::_load_previous()
{
    const auto previous = db_.get_counter_close(biz_date_, cashier_);
    if (!previous)
        return;
    counted_->setText(text_of(previous->counted_cash));
    notes_->setPlainText(text_of(previous->notes.value_or(std::string())));
}

void CounterCloseDialog::_save()
{
    // A count of zero is refused along with unreadable text, because both arrive here as 0.00.
    if (read_amount(counted_->text()) <= Decimal(0)) {
        show_box(this, QMessageBox::Warning, brewnest::tr("close.title"), brewnest::tr("close.need_cash"));
        return;
    }
    // Stored before accept(), so an accepted dialog means the close is in the local database; if
    // saving throws, accept() is not reached and the dialog stays open with its fields.
    db_.save_counter_close(payload());
    accept();
}

} // namespace brewnest

namespace brewnest {

std::optional<CounterClose> run_counter_close_dialog(LocalDB &db, const std::string &cashier, QWidget *parent)
{
    CounterCloseDialog dialog(db, cashier, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog object still exists after exec(), so its fields can be read; the record is
    // computed anew rather than kept from _save().
    return dialog.payload();
}

} // namespace brewnest
