#pragma once
// One tile of the item grid: the item's name, price, favourite number and, in the photo view, its
// square photo. A left press adds the item; the context menu offers editing (owners and managers)
// and the favourite number (any signed-in user). The grid shows other items in a card it already
// has instead of building a new one.

#include "core/decimal.h"

#include <QFrame>
#include <QPixmap>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;

namespace brewnest {

// Favourite requests of the card menu besides a number and the empty removal request.
inline constexpr char FAV_REQUEST_NEXT_FREE[] = "next";
inline constexpr char FAV_REQUEST_ASK[] = "ask";

// Side of a card's square photo.
inline constexpr int CARD_PHOTO_SIZE = 112;

// A card's height lies between these, with and without the photo area.
constexpr int card_min_height(bool show_image)
{
    return show_image ? 188 : 72;
}
constexpr int card_max_height(bool show_image)
{
    return show_image ? 200 : 96;
}

class ProductCard : public QFrame {
    Q_OBJECT
public:
    // `photo` is the prepared thumbnail, or none for an empty photo area (`show_image` builds it).
    ProductCard(QString item_id, const QString &name, const Decimal &price,
        const std::optional<QPixmap> &photo, bool show_image, bool can_manage, bool can_favourites,
        std::optional<QString> shortcut_key, QWidget *parent = nullptr);

    // Shows `item_id` as the store has it now; the photo area stays as built.
    void show_item(QString item_id, const QString &name, const Decimal &price,
        const std::optional<QPixmap> &photo, std::optional<QString> shortcut_key);
    void set_access(bool can_manage, bool can_favourites);

    const QString &item_id() const { return item_id_; }
    const QString &name() const { return name_; }
    const Decimal &price() const { return price_; }
    bool shows_image() const { return photo_ != nullptr; }
    // The card's menu with its entries wired to the signals; none when it offers nothing.
    std::unique_ptr<QMenu> context_menu();

signals:
    void clicked();
    void edit_requested();
    void delete_requested();
    void fav_hotkey_requested(const QString &request);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _show_menu(const QPoint &pos);

    QString item_id_;
    QString name_;
    Decimal price_;
    bool can_manage_ = false;
    bool can_favourites_ = false;
    std::optional<QString> shortcut_key_;
    QLabel *photo_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *price_label_ = nullptr;
    QLabel *key_label_ = nullptr; // only while the item has a number
    QHBoxLayout *bottom_ = nullptr;
};

} // namespace brewnest
