#pragma once
// The order panel on the right of the Billing tab: one row per cart line with its quantity
// buttons, the subtotal and total, the payment mode and the pay button; and checkout, which
// saves, files, prints and previews the bill.

#include "core/decimal.h"
#include "workflows/checkout.h"

#include <QFrame>
#include <QString>

#include <string>

class QButtonGroup;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brewnest {

class Cart;
class LocalDB;
class Session;
class UpiPaymentView;

// Quantities the row's buttons step within.
inline constexpr int ROW_MIN_QTY = 1;
inline constexpr int ROW_MAX_QTY = 99;

// The view of one cart line. It shows the line's real quantity, even one grown past 99 by
// repeated adding: plus then stays off and minus steps down from there.
class CartLineRow : public QFrame {
    Q_OBJECT
public:
    CartLineRow(int index, const QString &name, const Decimal &unit_price, int qty, QWidget *parent = nullptr);

    int qty() const { return qty_; }

signals:
    void qty_changed(int index, int qty);
    void delete_clicked(int index);

private:
    void _step(int delta);
    void _show_qty();

    int index_;
    Decimal unit_price_;
    int qty_;
    QLabel *qty_label_ = nullptr;
    QLabel *amount_ = nullptr;
    QPushButton *minus_ = nullptr;
    QPushButton *plus_ = nullptr;
    QPushButton *remove_ = nullptr;
};

// The order panel (`orderPanel`): title row with the clear button, the cart list, payment modes,
// the UPI payment code while UPI is chosen, totals and the pay button.
class CartPanel : public QFrame {
    Q_OBJECT
public:
    // Bills go out under the name of the signed-in `session`'s user. `print` sends receipts
    // to the printer (the chosen printer when empty).
    CartPanel(Cart &cart, LocalDB &db, const Session &session, std::string receipts_dir,
        ReceiptPrinter print = {}, QWidget *parent = nullptr);

    void apply_language();
    void add_to_cart(const std::string &item_id, const std::string &name, const Decimal &price);
    void clear_cart();
    void on_line_qty(int index, int qty);
    void on_line_delete(int index);
    void refresh_cart();
    void checkout();
    // F1 cash, F2 UPI, F3 complimentary, as a click on that mode. The window hands over keys
    // that nothing else took: a dialog or a field that uses the key keeps it. True when taken.
    bool take_payment_key(const QKeyEvent &event);

signals:
    // An action found no session; the window shows the login page.
    void login_required();
    void status_changed(const QString &text);
    // A bill was saved and queued for upload.
    void bill_saved();

protected:
    // The UPI ID may have been changed on the Admin tab meanwhile.
    void showEvent(QShowEvent *event) override;

private:
    std::string _selected_payment() const;
    QWidget *_build_footer();
    // The payment code of the order's total while UPI is chosen.
    void _show_upi_request();

    Cart &cart_;
    LocalDB &db_;
    const Session &session_;
    std::string receipts_dir_;
    ReceiptPrinter print_;
    bool cart_updating_ = false;

    QLabel *order_title_ = nullptr;
    QPushButton *clear_btn_ = nullptr;
    QVBoxLayout *cart_layout_ = nullptr; // ends with a stretch; rows go above it
    QLabel *payment_caption_ = nullptr;
    QPushButton *pay_cash_ = nullptr;
    QPushButton *pay_upi_ = nullptr;
    QPushButton *pay_comp_ = nullptr;
    QButtonGroup *pay_group_ = nullptr;
    UpiPaymentView *upi_view_ = nullptr;
    QLabel *subtotal_ = nullptr;
    QLabel *total_caption_ = nullptr;
    QLabel *total_ = nullptr;
    QPushButton *pay_btn_ = nullptr;
};

} // namespace brewnest
