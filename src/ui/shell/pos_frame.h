#pragma once
// The widget tree of the main window's workspace: the billing page (header, category bar,
// item grid, order panel) and the tab bar's corner (user pill, logout). Built once; the
// window's components fill and wire the parts they own.

#include <QString>

class QButtonGroup;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace brewnest {

struct PosFrame {
    // header
    QFrame *header_bar = nullptr;
    QLineEdit *search = nullptr;
    QPushButton *photo_btn = nullptr;
    QPushButton *more_btn = nullptr;
    // category bar and item grid
    QWidget *cat_bar = nullptr;
    QHBoxLayout *cat_layout = nullptr;
    QButtonGroup *cat_group = nullptr;
    QScrollArea *grid_scroll = nullptr;
    QWidget *grid_host = nullptr;
    QGridLayout *grid = nullptr;
    // order panel
    QFrame *order_panel = nullptr;
    QLabel *order_title = nullptr;
    QPushButton *clear_btn = nullptr;
    QScrollArea *cart_scroll = nullptr;
    QWidget *cart_host = nullptr;
    QVBoxLayout *cart_layout = nullptr; // always ends with a stretch; rows go above it
    QLabel *payment_caption = nullptr;
    QPushButton *pay_cash = nullptr;
    QPushButton *pay_upi = nullptr;
    QPushButton *pay_comp = nullptr;
    QButtonGroup *pay_group = nullptr;
    QLabel *subtotal = nullptr;
    QLabel *total_caption = nullptr;
    QLabel *total = nullptr;
    QPushButton *pay_btn = nullptr;
    // tab bar corner
    QWidget *corner = nullptr;
    QFrame *user_pill = nullptr;
    QLabel *welcome = nullptr;
    QPushButton *logout_btn = nullptr;
};

// The billing page (`root`); the button groups are children of `owner`.
QWidget *build_billing_page(PosFrame &frame, QWidget *owner);
QWidget *build_tab_corner(PosFrame &frame);

} // namespace brewnest
