/*
 * Builds the workspace's widget tree and records in a PosFrame the widgets that other code has to
 * reach. The billing page puts a stretching left column, with header, categories and item grid,
 * beside an order panel of bounded width, with cart, payment modes and totals; the tab corner is
 * built by a separate call. Widgets are created without parents and adopted by the layouts or
 * scroll areas they are put into, while the button groups need an explicit owner. No signals are
 * connected here, and most captions are left empty, so the frame must be built before anything
 * fills or wires it.
 */
#include "ui/shell/pos_frame.h"

#include "ui/theme/brand.h"
#include "ui/theme/theme_lumo.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace brewnest {
namespace {

// A scroll area fills its content with the style's grey window colour; the themed page
// background must show through instead.
void show_page_through(QWidget *content)
{
    content->setAutoFillBackground(false);
    // The parent is the scroll area's viewport, which becomes the parent only in
    // QScrollArea::setWidget(). Calling this earlier would find no parent to change.
    content->parentWidget()->setAutoFillBackground(false);
}

// A plain widget with a margin-less vertical layout.
QVBoxLayout *plain_column(
    QWidget *host, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical, int spacing)
{
    host->setSizePolicy(horizontal, vertical);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The search field may grow from 240 to 520 pixels; the stretch after it takes the remaining width
// and keeps the two buttons at the right edge.
QFrame *build_header(PosFrame &f)
{
    f.header_bar = new QFrame;
    f.header_bar->setObjectName(QStringLiteral("headerBar"));
    auto *row = new QHBoxLayout(f.header_bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);

    f.search = new QLineEdit;
    f.search->setObjectName(QStringLiteral("posSearch"));
    f.search->setMinimumWidth(240);
    f.search->setMaximumWidth(520);
    f.search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    f.photo_btn = new QPushButton;
    f.photo_btn->setObjectName(QStringLiteral("photoViewBtn"));
    f.photo_btn->setCheckable(true);
    f.photo_btn->setIconSize(QSize(22, 22));
    f.photo_btn->setCursor(Qt::PointingHandCursor);
    f.photo_btn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    f.more_btn = new QPushButton(QStringLiteral("☰"));
    f.more_btn->setObjectName(QStringLiteral("moreMenuBtn"));
    f.more_btn->setFixedSize(36, 36);
    f.more_btn->setCheckable(true);
    f.more_btn->setCursor(Qt::PointingHandCursor);

    row->addWidget(_logo_label(36));
    row->addWidget(_brand_wordmark(20));
    row->addSpacing(8);
    row->addWidget(f.search);
    row->addStretch(1);
    row->addWidget(f.photo_btn);
    row->addWidget(f.more_btn);
    return f.header_bar;
}

QWidget *build_left_column(PosFrame &f, QWidget *owner)
{
    auto *column = new QWidget;
    auto *layout = plain_column(column, QSizePolicy::Expanding, QSizePolicy::Expanding, 12);
    layout->addWidget(build_header(f));

    f.cat_bar = new QWidget;
    f.cat_layout = new QHBoxLayout(f.cat_bar);
    f.cat_layout->setSpacing(8);
    // A QButtonGroup is not a widget, so no layout adopts it; the owner deletes it. The group
    // starts empty, and category buttons have to be added to it as well as to cat_layout to be
    // exclusive.
    f.cat_group = new QButtonGroup(owner);
    f.cat_group->setExclusive(true);
    layout->addWidget(f.cat_bar);

    f.grid_scroll = new QScrollArea;
    f.grid_scroll->setWidgetResizable(true);
    f.grid_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    f.grid_host = new QWidget;
    f.grid = new QGridLayout(f.grid_host);
    f.grid->setSpacing(8);
    f.grid->setContentsMargins(4, 4, 4, 4);
    // Without this alignment a few cards would be spread over the whole viewport, because the
    // resizable scroll area stretches grid_host to fill it.
    f.grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    f.grid_scroll->setWidget(f.grid_host);
    show_page_through(f.grid_host);
    // The grid is the only stretching entry of the column, so extra height goes to it and not to
    // the header or category bar.
    layout->addWidget(f.grid_scroll, 1);
    return column;
}

// Checkable but not exclusive by itself; the group in build_footer() makes the modes exclude one
// another.
QPushButton *pay_mode_button(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QStringLiteral("payMode"));
    button->setCheckable(true);
    button->setMinimumHeight(36);
    button->setStyleSheet(QStringLiteral("padding: 6px 8px;"));
    return button;
}

// The Maximum vertical policy keeps the footer at its natural height, so a taller window gives its
// space to the cart.
QWidget *build_footer(PosFrame &f, QWidget *owner)
{
    auto *footer = new QWidget;
    auto *layout = plain_column(footer, QSizePolicy::Preferred, QSizePolicy::Maximum, 6);

    auto *payment_row = new QHBoxLayout;
    payment_row->setSpacing(6);
    f.payment_caption = new QLabel;
    f.pay_cash = pay_mode_button(QString());
    f.pay_upi = pay_mode_button(QStringLiteral("UPI"));
    f.pay_comp = pay_mode_button(QString());
    // Cash is checked before the buttons join the group, so the exclusive group starts with a
    // selected mode. From then on a click can move the selection but not clear it.
    f.pay_cash->setChecked(true);
    f.pay_group = new QButtonGroup(owner);
    f.pay_group->setExclusive(true);
    payment_row->addWidget(f.payment_caption);
    for (QPushButton *mode : { f.pay_cash, f.pay_upi, f.pay_comp }) {
        f.pay_group->addButton(mode);
        // Equal stretch factors share the row's spare width among the three modes; the caption
        // keeps its own width.
        payment_row->addWidget(mode, 1);
    }
    layout->addLayout(payment_row);

    auto *totals_row = new QHBoxLayout;
    f.subtotal = new QLabel;
    f.subtotal->setStyleSheet(QStringLiteral("color: #78716c;"));
    f.total_caption = new QLabel;
    f.total = new QLabel(QStringLiteral("₹0.00"));
    f.total->setObjectName(QStringLiteral("totalBig"));
    f.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The subtotal takes the spare width, which pushes the total and its caption to the right.
    totals_row->addWidget(f.subtotal, 1);
    totals_row->addWidget(f.total_caption);
    totals_row->addWidget(f.total);
    layout->addLayout(totals_row);

    f.pay_btn = new QPushButton;
    f.pay_btn->setObjectName(QStringLiteral("payBtn"));
    f.pay_btn->setMinimumHeight(42);
    f.pay_btn->setStyleSheet(QStringLiteral("padding: 10px; min-height: 42px;"));
    layout->addWidget(f.pay_btn);
    return footer;
}

QFrame *build_order_panel(PosFrame &f, QWidget *owner)
{
    f.order_panel = new QFrame;
    f.order_panel->setObjectName(QStringLiteral("orderPanel"));
    // The Fixed policy uses the panel's size hint, held between these limits: a hint of 400 gives
    // 440, one of 600 gives 480. The left column takes the rest of the page.
    f.order_panel->setMinimumWidth(440);
    f.order_panel->setMaximumWidth(480);
    f.order_panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(f.order_panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);

    auto *title_row = new QHBoxLayout;
    f.order_title = new QLabel;
    f.order_title->setObjectName(QStringLiteral("sectionTitle"));
    f.clear_btn = new QPushButton;
    f.clear_btn->setObjectName(QStringLiteral("ghostBtn"));
    f.clear_btn->setCursor(Qt::PointingHandCursor);
    title_row->addWidget(f.order_title);
    title_row->addStretch();
    title_row->addWidget(f.clear_btn);
    layout->addLayout(title_row);

    f.cart_scroll = new QScrollArea;
    f.cart_scroll->setWidgetResizable(true);
    f.cart_scroll->setMinimumHeight(320);
    f.cart_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With no sideways scrolling, cart rows have to fit the panel's width; whatever is wider is
    // cut off.
    f.cart_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f.cart_host = new QWidget;
    f.cart_layout = new QVBoxLayout(f.cart_host);
    f.cart_layout->setContentsMargins(0, 0, 0, 0);
    f.cart_layout->setSpacing(6);
    // Takes up the free height, so a short cart stays at the top instead of spreading out. Code
    // that empties the cart has to leave this item in place.
    f.cart_layout->addStretch();
    f.cart_scroll->setWidget(f.cart_host);
    show_page_through(f.cart_host);
    layout->addWidget(f.cart_scroll, 5);

    layout->addWidget(build_footer(f, owner), 0);
    return f.order_panel;
}

} // namespace

// Overwrites the page's pointers in `frame`, so a second call on the same frame would lose track
// of the first page's widgets. The returned page has no parent yet; the caller has to place it.
QWidget *build_billing_page(PosFrame &frame, QWidget *owner)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("root"));
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(build_left_column(frame, owner), 1);
    layout->addWidget(build_order_panel(frame, owner), 0);
    return page;
}

// Fills only the corner fields of the frame, so it can run before or after build_billing_page().
// The returned widget has no parent until the caller places it.
QWidget *build_tab_corner(PosFrame &f)
{
    f.corner = new QWidget;
    auto *row = new QHBoxLayout(f.corner);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(8);

    f.user_pill = new QFrame;
    f.user_pill->setObjectName(QStringLiteral("userPill"));
    auto *pill = new QHBoxLayout(f.user_pill);
    pill->setContentsMargins(10, 4, 12, 4);
    pill->setSpacing(6);
    auto *glyph = new QLabel;
    glyph->setObjectName(QStringLiteral("welcome"));
    glyph->setPixmap(_user_icon(QLatin1String(PRIMARY), 16));
    f.welcome = new QLabel;
    f.welcome->setObjectName(QStringLiteral("welcome"));
    f.welcome->setTextFormat(Qt::PlainText); // the shop name comes from the service
    f.welcome->setMinimumWidth(0);
    // Caps the label, so a long shop name cannot crowd the tabs and the logout button.
    f.welcome->setMaximumWidth(320);
    f.welcome->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    pill->addWidget(glyph);
    pill->addWidget(f.welcome);

    f.logout_btn = new QPushButton;
    f.logout_btn->setObjectName(QStringLiteral("ghostBtn"));
    f.logout_btn->setCursor(Qt::PointingHandCursor);

    row->addWidget(f.user_pill, 0, Qt::AlignVCenter);
    row->addWidget(f.logout_btn, 0, Qt::AlignVCenter);
    return f.corner;
}

} // namespace brewnest
