#pragma once
// The scrolling card area of the item grid. It holds the whole list of items to show but builds
// cards only for the rows in view, four to a row, and shows other items in the same cards as the
// list or the scroll position changes; so a rebuild costs what the window shows, whatever the
// size of the menu. It scrolls by whole rows.

#include "core/decimal.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;

namespace brewnest {

class ProductCard;
class ThumbnailCache;

// An item as its card shows it.
struct GridItem {
    QString id;
    QString name;
    Decimal price;
    std::optional<QString> shortcut_key;
    QString photo_path; // empty: no photo
};

class CardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int COLS = 4;

    // What the cards are built for: the photo view, and what the signed-in user may do.
    struct Access {
        bool show_images = false;
        bool can_manage = false;
        bool can_favourites = false;
        bool operator==(const Access &other) const
        {
            return show_images == other.show_images && can_manage == other.can_manage
                && can_favourites == other.can_favourites;
        }
    };

    // Thumbnails of the photo view come from `thumbs`.
    explicit CardGrid(ThumbnailCache &thumbs, QWidget *parent = nullptr);

    // The list to show, in order; the scroll position stays where it can.
    void show_items(std::vector<GridItem> items, Access access);
    const std::vector<GridItem> &items() const { return items_; }
    // The keyboard to the first card in view, or to the area when there is none.
    void focus_first();

signals:
    void add_requested(const QString &item_id, const QString &name, const brewnest::Decimal &price);
    void edit_requested(const QString &item_id);
    void delete_requested(const QString &item_id, const QString &name);
    void fav_hotkey_requested(const QString &item_id, const QString &request);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int _row_count() const;
    // Rows that the area shows, or may show once it is on screen.
    int _rows_in_view() const;
    // Rows sure to fit however the names wrap: the scroll range leaves the last row reachable.
    int _rows_that_fit() const;
    void _update_scroll_range();
    // Puts the items of the rows in view into cards, in one layout pass.
    void _fill();
    ProductCard *_new_card();
    // Out of the layout and hidden, kept for later fills.
    void _put_aside(ProductCard *card);
    void _focus_item(int index);

    ThumbnailCache &thumbs_;
    std::vector<GridItem> items_;
    Access access_;
    QWidget *host_ = nullptr;
    QGridLayout *grid_ = nullptr;
    // The cards in view by position; the others wait hidden, out of the layout.
    std::vector<ProductCard *> placed_;
    std::vector<ProductCard *> spare_;
    std::vector<QWidget *> fillers_;
    QLabel *empty_ = nullptr;
    int wheel_delta_ = 0;
    // Set while the scroll range is brought in line: the fill that follows does the work once.
    bool ranging_ = false;
};

} // namespace brewnest
