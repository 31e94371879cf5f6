/*
 * Shows the current order and turns it into a saved, printed bill. The shared cart holds the
 * order; widgets are only a picture of it, so a change goes to the cart first and refresh_cart
 * then rebuilds the rows, totals and UPI request. Rows report their clicks by line index and leave
 * the cart to the panel. Checkout refreshes, saves and prints, and empties the cart only once the
 * bill is stored. After construction the panel needs apply_language and refresh_cart before its
 * texts are complete.
 */
#include "ui/billing/cart_panel.h"

#include "billing/cart.h"
#include "billing/upi_intent.h"
#include "db/local_db.h"
#include "db/settings.h"
#include "i18n/catalogue.h"
#include "ui/billing/upi_qr_view.h"
#include "ui/message_boxes.h"
#include "ui/theme/design.h"
#include "ui/user_action.h"
#include "workflows/session.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace brewnest {
namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Pads or rounds to two decimals, so 45.5 reads ₹45.50.
QString rupees(const Decimal &amount)
{
    return QStringLiteral("₹") + q(amount.to_fixed(2));
}

// A pay-button text shows "&" itself instead of taking it as a mnemonic.
QString button_text(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Keys of the payment modes, in the order of their buttons.
constexpr Qt::Key CASH_KEY = Qt::Key_F1;
constexpr Qt::Key UPI_KEY = Qt::Key_F2;
constexpr Qt::Key COMP_KEY = Qt::Key_F3;

// A payment mode's text with its key, so a cashier at the keyboard sees which key picks it.
QString with_key(const QString &text, Qt::Key key)
{
    // Cash with F1 becomes "Cash (F1)". Only the mode's text has its "&" doubled; the key name is
    // added after that.
    return button_text(text) + QStringLiteral(" (") + QKeySequence(key).toString(QKeySequence::NativeText)
        + QLatin1Char(')');
}

// Room for two cart rows on a screen too low for the whole panel; the list scrolls the rest.
constexpr int CART_LIST_MIN_HEIGHT = 112;

} // namespace

// The index is fixed for the row's life and matches the cart only until lines move, which is why
// the panel builds new rows after each change. A quantity below the minimum is raised to it here,
// while one above the maximum is kept as it is.
CartLineRow::CartLineRow(int index, const QString &name, const Decimal &unit_price, int qty, QWidget *parent)
    : QFrame(parent)
    , index_(index)
    , unit_price_(unit_price)
    , qty_(qty < ROW_MIN_QTY ? ROW_MIN_QTY : qty)
{
    setObjectName(QStringLiteral("cartLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);

    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    auto *title = new QLabel(name);
    // Otherwise QLabel guesses the format, and an item name that looks like markup would be
    // rendered instead of shown as typed.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    auto *each = new QLabel(QStringLiteral("₹") + q(unit_price.to_string()) + QStringLiteral(" · each"));
    each->setStyleSheet(QStringLiteral("color: #78716c; font-size: 11px;"));
    left->addWidget(title);
    left->addWidget(each);
    row->addLayout(left, 1);

    minus_ = new QPushButton(QStringLiteral("−"));
    minus_->setObjectName(QStringLiteral("qtyBtn"));
    minus_->setToolTip(QStringLiteral("Decrease quantity"));
    connect(minus_, &QPushButton::clicked, this, [this] { _step(-1); });
    row->addWidget(minus_);

    qty_label_ = new QLabel;
    qty_label_->setObjectName(QStringLiteral("qtyValue"));
    qty_label_->setAlignment(Qt::AlignCenter);
    qty_label_->setMinimumWidth(24);
    row->addWidget(qty_label_);

    plus_ = new QPushButton(QStringLiteral("+"));
    plus_->setObjectName(QStringLiteral("qtyBtn"));
    plus_->setToolTip(QStringLiteral("Increase quantity"));
    connect(plus_, &QPushButton::clicked, this, [this] { _step(+1); });
    row->addWidget(plus_);

    amount_ = new QLabel;
    amount_->setObjectName(QStringLiteral("priceGreen"));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount_->setMinimumWidth(72);
    amount_->setFont(QFont(QStringLiteral("Segoe UI"), 12, QFont::Bold));
    row->addWidget(amount_);

    remove_ = new QPushButton(QStringLiteral("✕"));
    remove_->setObjectName(QStringLiteral("dangerBtn"));
    remove_->setToolTip(QStringLiteral("Remove item"));
    // The row only asks; the panel removes the line from the cart and then replaces the rows.
    connect(remove_, &QPushButton::clicked, this, [this] { emit delete_clicked(index_); });
    row->addWidget(remove_);

    // Comes last because it writes to the labels and switches the buttons created above.
    _show_qty();
}

// At 1 minus does nothing. From 120 minus gives 119, while plus would want 121 and is refused.
void CartLineRow::_step(int delta)
{
    const int wanted = qty_ + delta;
    // Stepping stays within 1–99, but from a quantity already past 99 minus still counts down.
    if (wanted < ROW_MIN_QTY || (delta > 0 && wanted > ROW_MAX_QTY))
        return;
    qty_ = wanted;
    _show_qty();
    // The panel answers by rebuilding the list, which hides this row and queues it for deletion,
    // so the row's own state is settled before the signal goes out.
    emit qty_changed(index_, qty_);
}

// The amount is unit price times quantity to two places: 12.50 × 3 shows ₹37.50. Past the maximum,
// plus is disabled and minus stays usable.
void CartLineRow::_show_qty()
{
    qty_label_->setText(QString::number(qty_));
    amount_->setText(rupees((unit_price_ * Decimal(qty_)).quantize(2)));
    minus_->setEnabled(qty_ > ROW_MIN_QTY);
    plus_->setEnabled(qty_ < ROW_MAX_QTY);
}

namespace {

QPushButton *pay_mode_button(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QStringLiteral("payMode"));
    button->setCheckable(true);
    button->setMinimumHeight(36);
    button->setStyleSheet(QStringLiteral("padding: 6px 8px;"));
    return button;
}

} // namespace

// Cart, store and session are kept as references and must outlive the panel. An empty `print`
// selects the default receipt printer.
CartPanel::CartPanel(Cart &cart, LocalDB &db, const Session &session, std::string receipts_dir,
    ReceiptPrinter print, QWidget *parent)
    : QFrame(parent)
    , cart_(cart)
    , db_(db)
    , session_(session)
    , receipts_dir_(std::move(receipts_dir))
    , print_(std::move(print))
{
    // The default reads the store through this panel, so it must not be used after the panel is
    // gone.
    if (!print_)
        print_ = [this](const std::string &text, bool cash, const std::string &kept) {
            return try_print_receipt(text, &db_, cash, kept);
        };

    setObjectName(QStringLiteral("orderPanel"));
    setMinimumWidth(440);
    setMaximumWidth(480);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);

    auto *title_row = new QHBoxLayout;
    order_title_ = new QLabel;
    order_title_->setObjectName(QStringLiteral("sectionTitle"));
    clear_btn_ = new QPushButton;
    clear_btn_->setObjectName(QStringLiteral("ghostBtn"));
    clear_btn_->setCursor(Qt::PointingHandCursor);
    title_row->addWidget(order_title_);
    title_row->addStretch();
    title_row->addWidget(clear_btn_);
    layout->addLayout(title_row);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(CART_LIST_MIN_HEIGHT);
    // The list takes what the footer leaves, however many rows it holds.
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    cart_layout_ = new QVBoxLayout(list);
    cart_layout_->setContentsMargins(0, 0, 0, 0);
    cart_layout_->setSpacing(6);
    // This stretch stays the last entry and keeps the rows at the top; refresh_cart relies on it
    // when it clears and inserts rows.
    cart_layout_->addStretch();
    scroll->setWidget(list);
    show_page_through(list);
    layout->addWidget(scroll, 5);

    // The footer creates the payment group and the pay button, so it has to be built before the
    // connections below.
    layout->addWidget(_build_footer(), 0);

    connect(clear_btn_, &QPushButton::clicked, this, &CartPanel::clear_cart);
    // buttonClicked comes from a mouse click or click(), not from setChecked(); code that checks a
    // mode directly must refresh the cart itself.
    connect(pay_group_, &QButtonGroup::buttonClicked, this, &CartPanel::refresh_cart);
    connect(pay_btn_, &QPushButton::clicked, this, &CartPanel::checkout);
}

// Creates the payment modes, UPI area, totals and pay button. Most texts stay empty here, since
// apply_language and refresh_cart fill them in.
QWidget *CartPanel::_build_footer()
{
    auto *footer = new QWidget;
    auto *layout = plain_column(footer, QSizePolicy::Preferred, QSizePolicy::Maximum, 6);

    auto *payment_row = new QHBoxLayout;
    payment_row->setSpacing(6);
    payment_caption_ = new QLabel;
    pay_cash_ = pay_mode_button(QString());
    pay_upi_ = pay_mode_button(QStringLiteral("UPI"));
    pay_comp_ = pay_mode_button(QString());
    pay_cash_->setChecked(true);
    pay_group_ = new QButtonGroup(this);
    // With cash checked above, exactly one mode is selected from the start, which lets
    // _selected_payment treat "neither of the others" as cash.
    pay_group_->setExclusive(true);
    payment_row->addWidget(payment_caption_);
    for (QPushButton *mode : { pay_cash_, pay_upi_, pay_comp_ }) {
        pay_group_->addButton(mode);
        payment_row->addWidget(mode, 1);
    }
    layout->addLayout(payment_row);

    upi_view_ = new UpiPaymentView;
    upi_view_->hide();
    layout->addWidget(upi_view_);

    auto *totals_row = new QHBoxLayout;
    subtotal_ = new QLabel;
    subtotal_->setStyleSheet(QStringLiteral("color: #78716c;"));
    total_caption_ = new QLabel;
    total_ = new QLabel(QStringLiteral("₹0.00"));
    total_->setObjectName(QStringLiteral("totalBig"));
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals_row->addWidget(subtotal_, 1);
    totals_row->addWidget(total_caption_);
    totals_row->addWidget(total_);
    layout->addLayout(totals_row);

    pay_btn_ = new QPushButton;
    pay_btn_->setObjectName(QStringLiteral("payBtn"));
    pay_btn_->setMinimumHeight(42);
    pay_btn_->setStyleSheet(QStringLiteral("padding: 10px; min-height: 42px;"));
    layout->addWidget(pay_btn_);
    return footer;
}

// Sets the fixed texts only. Subtotal and pay button carry amounts and are worded by refresh_cart,
// so a language change needs that call too.
void CartPanel::apply_language()
{
    order_title_->setText(brewnest::tr("pos.current_order"));
    clear_btn_->setText(brewnest::tr("pos.clear"));
    clear_btn_->setToolTip(brewnest::tr("pos.clear_tooltip"));
    pay_cash_->setText(with_key(brewnest::tr("pos.cash"), CASH_KEY));
    pay_upi_->setText(with_key(brewnest::tr("pos.upi"), UPI_KEY));
    pay_comp_->setText(with_key(brewnest::tr("pos.comp"), COMP_KEY));
    pay_comp_->setToolTip(brewnest::tr("pos.comp_tooltip"));
    payment_caption_->setText(brewnest::tr("pos.payment"));
    total_caption_->setText(brewnest::tr("pos.total"));
}

// Adds one unit. If the lookup or the cart throws, the message is shown under the given title and
// the panel is not redrawn.
void CartPanel::add_to_cart(const std::string &item_id, const std::string &name, const Decimal &price)
{
    if (!session_.is_logged_in()) {
        emit login_required();
        return;
    }
    const bool added = run_user_action(window(), QStringLiteral("Item not added"), [&] {
        // Stays empty when the store has no such item; the line is then added without a tax rate
        // of its own.
        std::optional<Decimal> rate;
        if (const auto item = db_.get_item(item_id))
            rate = item_gst_rate(*item);
        cart_.add(item_id, name, price, 1, rate);
    });
    if (added)
        refresh_cart();
}

// Empties the order without asking and leaves the chosen payment mode as it is.
void CartPanel::clear_cart()
{
    cart_.clear();
    refresh_cart();
}

void CartPanel::on_line_qty(int index, int qty)
{
    // While the list is being rebuilt a row's index may no longer match the cart, so such signals
    // are dropped.
    if (cart_updating_)
        return;
    cart_.set_qty(index, qty);
    refresh_cart();
}

void CartPanel::on_line_delete(int index)
{
    if (cart_updating_)
        return;
    cart_.remove(index);
    refresh_cart();
}

// Rebuilds the whole list from the cart instead of patching single rows, then the totals, the pay
// button and the UPI request. Call it after any change to the cart or the payment mode.
void CartPanel::refresh_cart()
{
    // Each refresh drops the discount, so the totals below, and the bill checkout saves right
    // after its own refresh, start from zero discount.
    cart_.discount = Decimal(0);
    cart_updating_ = true;
    QVBoxLayout *list = cart_layout_;
    // Every entry but the final stretch is a row.
    while (list->count() > 1) {
        QLayoutItem *item = list->takeAt(0);
        if (QWidget *row = item->widget()) {
            // Deletion waits for the event loop; until then the old row would stay visible over
            // the new ones.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so both are released
        // separately.
        delete item;
    }
    for (int i = 0; i < static_cast<int>(cart_.lines.size()); ++i) {
        const CartLine &line = cart_.lines[static_cast<std::size_t>(i)];
        auto *row = new CartLineRow(i, q(line.item_name), line.unit_price, line.qty);
        // Old rows are deleted later, so a row's own click may rebuild the list.
        connect(row, &CartLineRow::qty_changed, this, &CartPanel::on_line_qty);
        connect(row, &CartLineRow::delete_clicked, this, &CartPanel::on_line_delete);
        // Inserts before the stretch: with two rows present the count is 3, and the new row goes
        // in at position 2.
        list->insertWidget(list->count() - 1, row);
    }

    const std::string subtotal = cart_.subtotal().to_fixed(2);
    subtotal_->setText(brewnest::tr("pos.subtotal", { { "amount", q(subtotal) } }));
    // A complimentary order shows nothing to pay, while the subtotal above still shows its value.
    // The cart itself is not changed.
    if (pay_comp_->isChecked()) {
        total_->setText(QStringLiteral("₹0.00"));
        pay_btn_->setText(button_text(brewnest::tr("pos.comp_print")));
    } else {
        const std::string total = cart_.total().to_fixed(2);
        total_->setText(QStringLiteral("₹") + q(total));
        pay_btn_->setText(button_text(brewnest::tr("pos.pay_print", { { "amount", q(total) } })));
    }
    _show_upi_request();
    cart_updating_ = false;
}

// Shows the payment code only for UPI with a valid shop ID and a total above zero. The ID is
// checked before the total, so a missing one is reported even for an empty order.
void CartPanel::_show_upi_request()
{
    if (!pay_upi_->isChecked()) {
        upi_view_->hide();
        return;
    }
    try {
        const std::string vpa = db_.setting_or(SETTING_UPI_VPA, "");
        const Decimal total = cart_.total();
        if (!is_valid_upi_vpa(vpa)) {
            upi_view_->show_hint(QStringLiteral("Set the shop's UPI ID in Admin → Receipt"));
        } else if (total <= Decimal(0)) {
            upi_view_->hide(); // no app takes a request for nothing
        } else {
            const std::string payee = db_.setting_or(SETTING_UPI_PAYEE_NAME, "");
            const std::string bill = db_.next_bill_number();
            // The name goes on a line above the UPI ID; without a name the ID stands alone.
            const QString to = payee.empty() ? q(vpa) : q(payee) + QLatin1Char('\n') + q(vpa);
            // The link and the caption use the same bill number and total, so what the customer
            // scans matches what the panel shows.
            upi_view_->show_request(upi_payment_link(vpa, payee, total, bill), rupees(total), to,
                QStringLiteral("Bill ") + q(bill));
        }
    } catch (const std::exception &error) {
        // The order can still be paid another way; say why there is no code in its place.
        upi_view_->show_hint(QStringLiteral("No UPI code: ") + user_message(error));
    }
}

// The UPI settings may have been edited while the panel was hidden, so they are read again
// whenever it appears.
void CartPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    _show_upi_request();
}

// True means the key was used; false leaves it to the caller.
bool CartPanel::take_payment_key(const QKeyEvent &event)
{
    // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is not taken as a payment key.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QPushButton *mode = nullptr;
    switch (event.key()) {
    case CASH_KEY:
        mode = pay_cash_;
        break;
    case UPI_KEY:
        mode = pay_upi_;
        break;
    case COMP_KEY:
        mode = pay_comp_;
        break;
    default:
        return false;
    }
    // A real click, so buttonClicked refreshes the totals and UPI area; setChecked() alone would
    // leave them as they were.
    mode->click();
    return true;
}

std::string CartPanel::_selected_payment() const
{
    if (pay_comp_->isChecked())
        return "complimentary";
    if (pay_upi_->isChecked())
        return "upi";
    return "cash";
}

// Stops for a missing session or an empty cart before touching the store. From the save onwards
// the order matters: a failed save keeps the cart, a successful one empties it before anything
// else is shown.
void CartPanel::checkout()
{
    if (!session_.is_logged_in()) {
        emit login_required();
        return;
    }
    QWidget *parent = window();
    if (cart_.lines.empty()) {
        QMessageBox::warning(
            parent, brewnest::tr("pos.cart_empty_title"), brewnest::tr("pos.cart_empty_msg"));
        return;
    }
    // Brings the cart's discount and the displayed totals into line just before the bill is made
    // from them.
    refresh_cart();

    SavedBill bill;
    try {
        bill = save_and_print_bill(
            db_, cart_, _selected_payment(), session_.current_user(), receipts_dir_, print_);
    } catch (const std::exception &error) {
        // Nothing was saved; the order stays for another try.
        show_box(
            parent, QMessageBox::Warning, QStringLiteral("Bill not saved"), QString::fromUtf8(error.what()));
        return;
    }

    // Emptied before the receipt box opens, so the same order cannot be billed a second time while
    // the box is up.
    cart_.clear();
    // The next order starts with cash. This sends no buttonClicked, so the refresh below also
    // hides the UPI request.
    pay_cash_->setChecked(true);
    refresh_cart();

    show_receipt_box(parent, QStringLiteral("Receipt"), receipt_box_text(bill), q(bill.receipt_text));

    // The bill is saved; a store that fails the steps after it says so under that title.
    run_user_action(parent, QStringLiteral("Bill saved"), [&] {
        // If the count of pending uploads throws, bill_saved is not emitted either, though the
        // bill stays stored.
        emit status_changed(bill_saved_status(bill, session_.pending_bill_count()));
        emit bill_saved();
    });
}

} // namespace brewnest
