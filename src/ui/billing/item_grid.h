#pragma once
// The left side of the Billing tab: the category bar (all items, favourites, one category) and
// the grid of product cards, four to a row, compact or with photos, narrowed by the search text.
// The grid is rebuilt from the store on every change. A card whose item, photo file and offered
// actions are unchanged is kept (hidden while the search leaves it out) instead of being made
// again, so typing in the search field stays instant with hundreds of items.

#include "core/decimal.h"
#include "ui/billing/thumbnail_cache.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPixmap>

#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;

namespace brewnest {

class LocalDB;
class Session;
struct ItemRow;

// The favourites selection of the category bar; category ids are UUIDs, so none equals it.
inline constexpr char FAVOURITES_SELECTION[] = "__favourites__";
// Favourite requests of the card menu besides a number and the empty removal request.
inline constexpr char FAV_REQUEST_NEXT_FREE[] = "next";
inline constexpr char FAV_REQUEST_ASK[] = "ask";

// Side of a card's square photo.
inline constexpr int CARD_PHOTO_SIZE = 112;

// One tile of the grid. A left press adds the item; the context menu offers editing (owners
// and managers) and the favourite number (any signed-in user).
class ProductCard : public QFrame {
    Q_OBJECT
public:
    // `photo` is the prepared thumbnail, or none for an empty photo area.
    ProductCard(QString item_id, const QString &name, const Decimal &price,
        const std::optional<QPixmap> &photo, bool show_image, bool can_manage, bool can_favourites,
        std::optional<QString> shortcut_key, QWidget *parent = nullptr);

    const QString &item_id() const { return item_id_; }
    const QString &name() const { return name_; }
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
    bool can_manage_;
    bool can_favourites_;
    std::optional<QString> shortcut_key_;
};

// The left column of the Billing tab: the header (logo, wordmark, search field, images button
// and whatever the window adds at its end), the category bar and the scrolling card grid.
class ItemGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int GRID_COLS = 4; // _grid_cols

    // Cards offer what the signed-in `session` may do at the moment they are built.
    ItemGrid(LocalDB &db, const Session &session, QWidget *parent = nullptr);

    // Appends `widget` to the end of the header row.
    void add_to_header(QWidget *widget);
    void apply_language();

    // Rebuilds the bar and selects all items, without reloading the grid.
    void reload_categories();
    std::optional<std::string> current_category_name() const;
    void reload_items();
    // Gives the keyboard to the cards (the first one, or the card area when none shows), so a
    // favourite number typed next rings up at once.
    void focus_cards();

signals:
    void add_requested(const QString &item_id, const QString &name, const brewnest::Decimal &price);
    void edit_requested(const QString &item_id);
    void delete_requested(const QString &item_id, const QString &name);
    void fav_hotkey_requested(const QString &item_id, const QString &request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The search field's Enter: adds the first match and clears the search; true when taken.
    bool _add_first_match();
    void _focus_search();
    QFrame *_build_header();
    QPushButton *_add_pill(const QString &text, const std::optional<std::string> &selection);
    // None: all items; FAVOURITES_SELECTION or a category id.
    void _select_category(const std::optional<std::string> &category);
    void _toggle_images();
    void _refresh_images_btn();
    ProductCard *_make_card(const ItemRow &row, const QString &name, const Decimal &price,
        const std::optional<QPixmap> &photo, bool can_manage, bool can_favourites);

    LocalDB &db_;
    const Session &session_;
    QHBoxLayout *header_row_ = nullptr;
    QLineEdit *search_ = nullptr;
    QPushButton *photo_btn_ = nullptr;
    QHBoxLayout *cat_layout_ = nullptr;
    QButtonGroup *cat_group_ = nullptr;
    QGridLayout *grid_ = nullptr;
    QWidget *card_area_ = nullptr;
    std::optional<std::string> category_id_;
    bool show_images_ = false;
    QList<QPushButton *> cat_buttons_;
    ThumbnailCache thumbs_ { CARD_PHOTO_SIZE };
    // Cards built so far, keyed by item id, access, and everything they show.
    QHash<QString, ProductCard *> cards_;
    struct Match {
        QString id;
        QString name;
        Decimal price;
    };
    std::optional<Match> first_match_;
};

} // namespace brewnest
