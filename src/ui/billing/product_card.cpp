/*
 * Builds one tile whose widgets are made once and then refilled by show_item for whichever item it
 * has to show. The photo area is fixed at construction, while the favourite label comes and goes
 * with the item's key. set_access stores what the user may do, and context_menu reads those flags
 * and the key afresh each time it builds the menu. Presses, Space and menu choices leave the card
 * only as signals; it changes no data itself.
 */
#include "ui/billing/product_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <utility>

namespace brewnest {

ProductCard::ProductCard(QString item_id, const QString &name, const Decimal &price,
    const std::optional<QPixmap> &photo, bool show_image, bool can_manage, bool can_favourites,
    std::optional<QString> shortcut_key, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("productCard"));
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and the arrow keys, not by a click, so a click leaves the search field typing.
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ProductCard::_show_menu);
    // With a photo, margins of 8 + 8, the photo's 112 and two gaps of 4 take 136 pixels, so the
    // limits of 188 and 200 leave 52 to 64 for the title and the bottom row, any frame border
    // aside.
    setMinimumHeight(card_min_height(show_image));
    setMaximumHeight(card_max_height(show_image));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText); // names come from the menu, never markup
    title_->setWordWrap(true);
    title_->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::DemiBold));
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    price_label_ = new QLabel;
    price_label_->setObjectName(QStringLiteral("priceGreen"));
    price_label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    bottom_ = new QHBoxLayout;
    bottom_->setContentsMargins(0, 0, 0, 0);
    bottom_->setSpacing(4);
    // Stretch 1 gives the price the spare width, which pushes a favourite label added later to the
    // right edge.
    bottom_->addWidget(price_label_, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignTop);
    if (show_image) {
        photo_ = new QLabel;
        photo_->setObjectName(QStringLiteral("productPhoto"));
        photo_->setAlignment(Qt::AlignCenter);
        photo_->setFixedHeight(CARD_PHOTO_SIZE);
        photo_->setMinimumWidth(80);
        photo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(photo_);
    }
    layout->addWidget(title_);
    layout->addLayout(bottom_);

    // Runs after the widgets exist, because show_item writes to the title, price and bottom row
    // without checking them.
    set_access(can_manage, can_favourites);
    show_item(std::move(item_id), name, price, photo, std::move(shortcut_key));
}

void ProductCard::show_item(QString item_id, const QString &name, const Decimal &price,
    const std::optional<QPixmap> &photo, std::optional<QString> shortcut_key)
{
    item_id_ = std::move(item_id);
    price_ = price;
    // Unchanged texts are left alone: setting one asks the grid to lay out again.
    name_ = name;
    if (title_->text() != name)
        title_->setText(name);
    const QString price_text = QStringLiteral("₹") + QString::fromStdString(price.to_fixed(2));
    if (price_label_->text() != price_text)
        price_label_->setText(price_text);
    // A card built without a photo area ignores the photo. Otherwise a missing one must clear the
    // label, or a reused card would go on showing the previous item's picture.
    if (photo_) {
        if (photo)
            photo_->setPixmap(*photo);
        else
            photo_->clear();
    }

    shortcut_key_ = std::move(shortcut_key);
    // Afterwards key_label_ exists exactly when shortcut_key_ has a value, which the dereference
    // below relies on. Going from no key to 7 creates the label, from 7 to 12 only changes its
    // text, and from 12 to no key deletes it; deleting a widget also takes it out of its layout.
    if (shortcut_key_ && !key_label_) {
        key_label_ = new QLabel;
        key_label_->setObjectName(QStringLiteral("favKey"));
        key_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom_->addWidget(key_label_, 0);
    } else if (!shortcut_key_ && key_label_) {
        delete key_label_;
        key_label_ = nullptr;
    }
    if (key_label_ && key_label_->text() != *shortcut_key_) {
        key_label_->setText(*shortcut_key_);
        key_label_->setToolTip(QStringLiteral("Hotkey ") + *shortcut_key_);
    }
}

void ProductCard::set_access(bool can_manage, bool can_favourites)
{
    can_manage_ = can_manage;
    // Managing implies favourites, so can_manage true with can_favourites false still ends with
    // both flags set.
    can_favourites_ = can_favourites || can_manage;
    QStringList tips { QStringLiteral("Left click: add to order") };
    if (can_manage_)
        tips << QStringLiteral("Right click: Edit / Favourites");
    else if (can_favourites_)
        tips << QStringLiteral("Right click: Favourites");
    setToolTip(tips.join(QStringLiteral(" · ")));
}

void ProductCard::mousePressEvent(QMouseEvent *event)
{
    // Slots connected to clicked run before the base handler, so they must not delete the card
    // directly.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}

void ProductCard::keyPressEvent(QKeyEvent *event)
{
    // Space adds the focused card as a click does; Enter goes on to the window, which pays.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Key events arrive accepted, so returning without the base handler keeps Space from
        // travelling on to the parent widgets.
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

std::unique_ptr<QMenu> ProductCard::context_menu()
{
    if (!can_manage_ && !can_favourites_)
        return nullptr;
    // The menu is a child of the card and also held by the unique_ptr, so the caller must let go
    // of it before the card is destroyed.
    auto menu = std::make_unique<QMenu>(this);
    if (can_manage_) {
        connect(menu->addAction(QStringLiteral("Edit item")), &QAction::triggered, this,
            &ProductCard::edit_requested);
        connect(menu->addAction(QStringLiteral("Delete item")), &QAction::triggered, this,
            &ProductCard::delete_requested);
    }
    QMenu *fav = menu->addMenu(QStringLiteral("Favourite key"));
    if (shortcut_key_)
        fav->addAction(QStringLiteral("Current: ") + *shortcut_key_)->setEnabled(false);
    // The inner lambda keeps just the pointer, so text must outlive the menu; the constants and
    // literals passed below do.
    auto request = [this](const char *text) {
        return [this, text] { emit fav_hotkey_requested(QLatin1String(text)); };
    };
    connect(fav->addAction(QStringLiteral("Add next free number")), &QAction::triggered, this,
        request(FAV_REQUEST_NEXT_FREE));
    connect(fav->addAction(QStringLiteral("Enter number (1–99)…")), &QAction::triggered, this,
        request(FAV_REQUEST_ASK));
    if (shortcut_key_)
        connect(fav->addAction(QStringLiteral("Remove favourite")), &QAction::triggered, this, request(""));
    return menu;
}

void ProductCard::_show_menu(const QPoint &pos)
{
    // exec blocks until the menu closes, and the unique_ptr keeps it alive until then. The
    // position arrives in card coordinates, while exec expects global ones.
    if (auto menu = context_menu())
        menu->exec(mapToGlobal(pos));
}

} // namespace brewnest
