/*
 * Lets the user pick a recent bill, type a new total quantity and save the corrected bill.
 * `reload` fills `bills_`, `lines_` and the table in the same order, so one row number indexes all
 * three. Editing a quantity cell spreads the number over that row's `lines_` in memory and
 * refreshes the amount; the correction is saved only when the button runs `_update_selected`,
 * which reloads afterwards. `writing_` tells the dialog's own cell writes from the user's edits,
 * since both raise the same signal.
 */
#include "ui/day/void_bills.h"

#include "core/instant.h"
#include "core/utf8_text.h"
#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "ui/dialog_frame.h"
#include "ui/message_boxes.h"
#include "ui/user_action.h"
#include "workflows/bill_correction.h"
#include "workflows/void_bills_spread.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace brewnest {
namespace {

constexpr int OWNER_LIMIT = 50;
constexpr int CASHIER_LIMIT = 3;
constexpr int CONTROL_HEIGHT = 38;
constexpr int REASON_WIDTH = 350;
constexpr int NOTE_MIN_WIDTH = 400;
constexpr int BUTTON_WIDTH = 300;
// Must equal the spacing set on `form`, because the width calculation in the constructor subtracts
// three of these gaps.
constexpr int FORM_SPACING = 16;
// The left and right margins of the outer layout; a change there has to be made here too, or the
// bottom row is sized for the wrong width.
constexpr int SIDE_MARGINS = 14 + 14;
const QColor VOIDED_GREY(QStringLiteral("#a8a29e"));

// Compares without regard to ASCII case, so "VOIDED" counts as well. An empty status does not
// count and is shown as active.
bool is_voided(const RecentBill &bill)
{
    return to_lower_ascii(bill.status) == "voided";
}

QString upper(const std::string &text)
{
    return QString::fromStdString(text).toUpper();
}

// The sale's hour and minute on this PC's clock; text that is no instant as it stands.
QString local_time_text(const std::string &created_at)
{
    const auto instant = parse_instant(created_at);
    if (!instant)
        return QString::fromStdString(created_at);
    return instant->toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

VoidBillsDialog::VoidBillsDialog(
    LocalDB &db, bool is_owner, std::string username, std::string receipts_dir, QWidget *parent)
    : QDialog(parent)
    , db_(db)
    , is_owner_(is_owner)
    , username_(std::move(username))
    , receipts_dir_(std::move(receipts_dir))
{
    // The qualified name is needed: inside a QDialog a plain `tr` finds QObject's own function
    // first.
    setWindowTitle(brewnest::tr("void.title"));
    // Has to come before the bottom row is built, because that row's widths are computed from
    // `width()`.
    fit_to_screen(*this, QSize(1180, is_owner_ ? 560 : 380));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 14);
    outer->setSpacing(10);

    auto *hint
        = new QLabel(brewnest::tr(is_owner_ ? "void.hint_owner_desktop" : "void.hint_cashier_desktop"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #57534e;"));
    outer->addWidget(hint);

    table_ = new QTableWidget(0, 6);
    table_->setObjectName(QStringLiteral("voidBillsTable"));
    table_->setHorizontalHeaderLabels(
        { brewnest::tr("void.col_bill"), brewnest::tr("void.col_amount"), brewnest::tr("void.col_qty"),
            brewnest::tr("void.col_pay"), brewnest::tr("void.col_status"), brewnest::tr("void.col_time") });
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers reach only cells that still carry the editable flag, which is left on the
    // quantity of a bill that is not voided.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setStyleSheet(
        QStringLiteral("QTableWidget QLineEdit { border: none; border-radius: 0px; margin: 0px; "
                       "padding: 0px 4px; background: #ffffff; "
                       "selection-background-color: #dbeafe; }"));
    // Applies the style sheet now, so that the metrics below measure the font the table is drawn
    // with.
    table_->ensurePolished();
    // The payment column is as wide as its longest word, so COMPLIMENTARY is never cut.
    const int mode_width = table_->fontMetrics().horizontalAdvance(QStringLiteral("COMPLIMENTARY")) + 24;
    // Five widths for six columns, because the last one stretches over what is left.
    const int widths[] = { 90, 100, 70, std::max(80, mode_width), 80 };
    for (int column = 0; column < 5; ++column)
        table_->setColumnWidth(column, widths[column]);
    outer->addWidget(table_, 1);
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *cell) {
        run_user_action(this, brewnest::tr("void.cannot"), [this, cell] { _on_qty_item_changed(cell); });
    });

    auto *form = new QHBoxLayout;
    form->setContentsMargins(0, 8, 0, 0);
    form->setSpacing(16);
    auto *reason_label = new QLabel(brewnest::tr("void.reason"));
    reason_label->setFixedHeight(CONTROL_HEIGHT);
    reason_ = new QComboBox;
    reason_->setObjectName(QStringLiteral("voidReason"));
    reason_->setEditable(false);
    reason_->setFixedHeight(CONTROL_HEIGHT);
    // The list shows the translated text and keeps the id as item data, so `_build_reason` gets
    // the same id in whatever language is on screen.
    for (const std::string &id : VOID_REASON_IDS)
        reason_->addItem(brewnest::tr("void.reason." + id), QString::fromStdString(id));
    note_ = new QLineEdit;
    note_->setObjectName(QStringLiteral("voidNote"));
    note_->setPlaceholderText(brewnest::tr("void.note_ph"));
    note_->setFixedHeight(CONTROL_HEIGHT);
    // "&" in a button text marks a shortcut letter; the text's own ampersand is doubled. Enter in
    // the note field must not save a correction, so the button is never the default.
    auto *button = dialog_button(
        brewnest::tr("void.button").replace(QLatin1Char('&'), QStringLiteral("&&")), "payBtn");
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(CONTROL_HEIGHT);
    // The row's widths as wide screens give them; on a narrow screen the button keeps its whole
    // text and the drop-down and the note share the rest, so the dialog never outgrows the screen.
    QFont button_font = button->font();
    // Size and weight repeat the style sheet given to the button below, which `button->font()`
    // does not reflect yet. The 24 px added to the text leave some space at its sides.
    button_font.setPixelSize(14);
    button_font.setBold(true);
    const int button_text = QFontMetrics(button_font).horizontalAdvance(button->text()) + 24;
    // With a dialog 1180 px wide and a label of 60 px, `room` is 1180 - 28 - 48 - 60 = 1044, just
    // short of the 1050 wanted. `share` is then about 0.994 and the button gets 298 px if its text
    // fits in that. Of the remaining 746 the drop-down takes 746 * 350 / 750 = 348 and the note at
    // least 398, which adds up to 1044 again.
    const int room = width() - SIDE_MARGINS - 3 * FORM_SPACING - reason_label->sizeHint().width();
    const double share = std::min(1.0, double(room) / (REASON_WIDTH + NOTE_MIN_WIDTH + BUTTON_WIDTH));
    const int button_width = std::min(BUTTON_WIDTH, std::max(button_text, int(BUTTON_WIDTH * share)));
    const int rest = room - button_width;
    const int reason_width = std::min(REASON_WIDTH, rest * REASON_WIDTH / (REASON_WIDTH + NOTE_MIN_WIDTH));
    reason_->setFixedWidth(reason_width);
    note_->setMinimumWidth(std::clamp(rest - reason_width, 0, NOTE_MIN_WIDTH));
    button->setFixedWidth(button_width);
    button->setStyleSheet(
        QStringLiteral("QPushButton#payBtn { min-height: 38px; max-height: 38px; padding: 0px; "
                       "font-size: 14px; font-weight: 700; border-radius: 8px; }"));
    form->addWidget(reason_label, 0, Qt::AlignVCenter);
    form->addWidget(reason_, 0, Qt::AlignVCenter);
    form->addWidget(note_, 1, Qt::AlignVCenter);
    form->addWidget(button, 0, Qt::AlignVCenter);
    outer->addLayout(form);
    connect(button, &QPushButton::clicked, this,
        [this] { run_user_action(this, brewnest::tr("void.cannot"), [this] { _update_selected(); }); });

    reload();
}

// Finishes the cell before handing it to the table, which then owns it. Putting it in raises
// `itemChanged`, so the caller must have set `writing_`.
void VoidBillsDialog::_set_cell(
    int row, int column, const QString &text, Qt::Alignment alignment, bool editable, bool voided)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setTextAlignment(alignment);
    if (!editable)
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    if (voided)
        cell->setForeground(VOIDED_GREY);
    table_->setItem(row, column, cell);
}

// Rebuilds everything from the database: a quantity typed but not saved is lost, and the selection
// goes with the old rows.
void VoidBillsDialog::reload()
{
    bills_ = is_owner_ ? db_.list_recent_bills(OWNER_LIMIT)
                       : db_.list_recent_bills(CASHIER_LIMIT, db_.biz_date_key(), username_);
    // Stays set until the last cell is in; otherwise each quantity cell put in would be handled as
    // an edit by the user and spread over the lines again.
    writing_ = true;
    table_->setRowCount(0);
    lines_.clear();
    for (const RecentBill &bill : bills_) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        const bool voided = is_voided(bill);
        // A voided bill gets an empty entry rather than none. That keeps `lines_` in step with the
        // rows and lets later checks see that there is nothing to correct.
        lines_.push_back(voided ? std::vector<BillLine>() : db_.get_bill_lines(bill.id));
        // A total that parses is shown with two decimals, "120" as ₹120.00; one that does not
        // parse is shown as it is stored.
        Decimal total;
        const QString amount = Decimal::try_parse(bill.total, total)
            ? QStringLiteral("₹") + QString::fromStdString(total.to_fixed(2))
            : QStringLiteral("₹") + QString::fromStdString(bill.total);
        const QString qty = voided ? QStringLiteral("—") : QString::number(lines_quantity(lines_.back()));
        const std::string status = bill.status.empty() ? std::string("active") : bill.status;
        _set_cell(row, COL_BILL, QString::fromStdString(bill.bill_number), Qt::AlignLeft | Qt::AlignVCenter,
            false, voided);
        _set_cell(row, COL_AMOUNT, amount, Qt::AlignRight | Qt::AlignVCenter, false, voided);
        _set_cell(row, COL_QTY, qty, Qt::AlignCenter, !voided, voided);
        _set_cell(row, COL_PAY, upper(bill.payment_mode), Qt::AlignLeft | Qt::AlignVCenter, false, voided);
        _set_cell(row, COL_STATUS, upper(status), Qt::AlignLeft | Qt::AlignVCenter, false, voided);
        _set_cell(
            row, COL_TIME, local_time_text(bill.created_at), Qt::AlignLeft | Qt::AlignVCenter, false, voided);
    }
    writing_ = false;
}

std::optional<int> VoidBillsDialog::_selected_row() const
{
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

// Changes the row's lines in place, then shows the amount they now give under the bill's payment
// mode, not the stored total. An empty entry is left alone.
void VoidBillsDialog::_apply_qty_to_row(int row, int total)
{
    auto &lines = lines_.at(static_cast<std::size_t>(row));
    if (lines.empty())
        return;
    apply_quantity(lines, total);
    writing_ = true;
    table_->item(row, COL_AMOUNT)
        ->setText(lines_amount_text(lines, bills_.at(static_cast<std::size_t>(row)).payment_mode));
    writing_ = false;
}

// Text that `parse_qty` refuses is replaced by the quantity the lines hold, which is the last one
// accepted. An accepted number is written back in plain digits before it is applied.
void VoidBillsDialog::_on_qty_item_changed(QTableWidgetItem *cell)
{
    if (writing_ || cell == nullptr || cell->column() != COL_QTY)
        return;
    const int row = cell->row();
    const auto &lines = lines_.at(static_cast<std::size_t>(row));
    const auto value = parse_qty(cell->text());
    // Covers the `setText` calls below, each of which would otherwise raise the signal and enter
    // this method again.
    writing_ = true;
    if (!value) {
        cell->setText(QString::number(lines_quantity(lines)));
        writing_ = false;
        return;
    }
    cell->setText(QString::number(*value));
    writing_ = false;
    _apply_qty_to_row(row, *value);
}

QString VoidBillsDialog::_build_reason() const
{
    const QVariant id = reason_->currentData();
    return build_reason(id.isValid() ? id.toString().toStdString() : std::string("other"), note_->text());
}

// Checks selection, status, lines and quantity in turn, so each refusal leaves the lines as they
// were.
void VoidBillsDialog::_update_selected()
{
    const auto row = _selected_row();
    if (!row) {
        show_box(this, QMessageBox::Information, brewnest::tr("void.select_title"),
            brewnest::tr("void.select_msg_desktop"));
        return;
    }
    // `bill`, like `lines` below, refers into a vector that `reload` replaces, so `reload` has to
    // stay the last step.
    const RecentBill &bill = bills_.at(static_cast<std::size_t>(*row));
    if (is_voided(bill)) {
        show_box(this, QMessageBox::Information, brewnest::tr("void.already_title"),
            brewnest::tr("void.already_msg"));
        return;
    }
    auto &lines = lines_.at(static_cast<std::size_t>(*row));
    if (lines.empty()) {
        show_box(this, QMessageBox::Information, brewnest::tr("void.select_title"),
            brewnest::tr("void.select_msg_desktop"));
        return;
    }
    const auto qty = parse_qty(table_->item(*row, COL_QTY)->text());
    if (!qty) {
        show_box(this, QMessageBox::Warning, brewnest::tr("void.cannot"), brewnest::tr("void.need_qty"));
        return;
    }
    // Applied once more from the cell, so the lines that are saved match the number on screen.
    _apply_qty_to_row(*row, *qty);

    // A refusal raises before anything changed; the caller shows it under "void.cannot".
    const SavedCorrection saved = save_and_reprint_correction(db_, bill, lines, is_owner_, receipts_dir_);
    show_box(this, QMessageBox::Information, brewnest::tr("void.done_title"),
        brewnest::tr("void.done_msg_desktop", { { "bill", QString::fromStdString(bill.bill_number) } })
            + QStringLiteral("\n") + correction_outcome_text(saved, !receipts_dir_.empty())
            + QStringLiteral("\n") + _build_reason());
    // Reached only after a successful save; when the save throws, the note and the typed quantity
    // stay for another try.
    note_->clear();
    reload();
}

void run_void_bills_dialog(
    LocalDB &db, bool is_owner, const std::string &username, const std::string &receipts_dir, QWidget *parent)
{
    VoidBillsDialog dialog(db, is_owner, username, receipts_dir, parent);
    dialog.exec();
}

} // namespace brewnest
