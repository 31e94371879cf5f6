#pragma once
// The left side of the Billing tab: the category bar (all items, favourites, one category) and
// the grid of product cards, four to a row, compact or with photos, narrowed by the search text.
// The store is read again whenever it has changed; cards are made only for the rows in view, and
// a grid on a tab nobody looks at waits until it is shown.

#include "core/decimal.h"
#include "db/local_db.h"
#include "ui/billing/card_grid.h"
#include "ui/billing/product_card.h"
#include "ui/billing/thumbnail_cache.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <string>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace brewnest {

class Session;

// The favourites selection of the category bar; category ids are UUIDs, so none equals it.
inline constexpr char FAVOURITES_SELECTION[] = "__favourites__";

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
    // The store may have changed, photos included.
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
    void showEvent(QShowEvent *event) override;

private:
    // Shows the selection's items that match the search, reading the store again once it has
    // changed since the last read.
    void _show_matches();
    // On a page its tab or stack has put away, the grid waits until it is shown.
    bool _put_away() const;
    // The search field's Enter: adds the first match and clears the search; true when taken.
    bool _add_first_match();
    void _focus_search();
    QFrame *_build_header();
    QPushButton *_add_pill(const QString &text, const std::optional<std::string> &selection);
    // None: all items; FAVOURITES_SELECTION or a category id.
    void _select_category(const std::optional<std::string> &category);
    void _toggle_images();
    void _refresh_images_btn();

    LocalDB &db_;
    const Session &session_;
    QHBoxLayout *header_row_ = nullptr;
    QLineEdit *search_ = nullptr;
    QPushButton *photo_btn_ = nullptr;
    QHBoxLayout *cat_layout_ = nullptr;
    QButtonGroup *cat_group_ = nullptr;
    CardGrid *cards_ = nullptr;
    std::optional<std::string> category_id_;
    bool show_images_ = false;
    // A change came while the grid was put away.
    bool stale_ = true;
    QList<QPushButton *> cat_buttons_;
    ThumbnailCache thumbs_ { CARD_PHOTO_SIZE };
    // The selection's items as last read, each with its name in lower case for the search.
    struct Listed {
        GridItem item; // with its photo path whatever the view
        QString lower_name;
    };
    std::vector<Listed> listed_;
    bool listed_ok_ = false; // false: read the store before the next use
    std::optional<std::string> listed_selection_;
    LocalDB::Version listed_version_;
};

} // namespace brewnest
