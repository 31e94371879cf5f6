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
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brewnest {

class BillingHost;
class Cart;
class LocalDB;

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
    QPushButton *minus_button() const { return minus_; }
    QPushButton *plus_button() const { return plus_; }
    QPushButton *remove_button() const { return remove_; }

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

// The widgets of the order panel; built by the window's frame.
struct CartPanelWidgets {
    QVBoxLayout *cart_layout = nullptr; // ends with a stretch; rows go above it
    QPushButton *clear_btn = nullptr;
    QPushButton *pay_cash = nullptr;
    QPushButton *pay_upi = nullptr;
    QPushButton *pay_comp = nullptr;
    QButtonGroup *pay_group = nullptr;
    QLabel *subtotal = nullptr;
    QLabel *total = nullptr;
    QPushButton *pay_btn = nullptr;
};

class CartPanel : public QObject {
    Q_OBJECT
public:
    // Wires the clear button, the payment buttons and the pay button. `print` sends receipts
    // to the printer (the chosen printer when empty).
    CartPanel(Cart &cart, LocalDB &db, BillingHost &host, std::string receipts_dir, const CartPanelWidgets &widgets,
        ReceiptPrinter print = {}, QObject *parent = nullptr);

    void add_to_cart(const std::string &item_id, const std::string &name, const Decimal &price);
    void clear_cart();
    void on_line_qty(int index, int qty);
    void on_line_delete(int index);
    void refresh_cart();
    std::string _selected_payment() const;
    void checkout();

    // True while the rows are being rebuilt (`_cart_updating`).
    bool updating() const { return cart_updating_; }

private:
    Cart &cart_;
    LocalDB &db_;
    BillingHost &host_;
    std::string receipts_dir_;
    CartPanelWidgets w_;
    ReceiptPrinter print_;
    bool cart_updating_ = false;
};

} // namespace brewnest
