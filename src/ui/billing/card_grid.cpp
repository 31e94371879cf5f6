#include "ui/billing/card_grid.h"

#include "i18n/catalogue.h"
#include "ui/billing/product_card.h"
#include "ui/billing/thumbnail_cache.h"

#include <QApplication>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace brewnest {
namespace {

constexpr int SPACING = 8;
constexpr int MARGIN = 4;

} // namespace

CardGrid::CardGrid(ThumbnailCache &thumbs, QWidget *parent)
    : QAbstractScrollArea(parent)
    , thumbs_(thumbs)
{
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);

    host_ = new QWidget(viewport());
    grid_ = new QGridLayout(host_);
    grid_->setSpacing(SPACING);
    grid_->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    verticalScrollBar()->setSingleStep(1);
    _fill();
}

void CardGrid::show_items(std::vector<GridItem> items, Access access)
{
    items_ = std::move(items);
    if (access.show_images != access_.show_images) {
        // Cards keep the photo area they were built with: the other view needs new ones.
        for (ProductCard *card : placed_) {
            _put_aside(card);
            card->deleteLater();
        }
        for (ProductCard *card : spare_)
            card->deleteLater();
        placed_.clear();
        spare_.clear();
    } else if (!(access == access_)) {
        for (const auto *cards : { &placed_, &spare_ })
            for (ProductCard *card : *cards)
                card->set_access(access.can_manage, access.can_favourites);
    }
    access_ = access;
    _update_scroll_range();
    _fill();
}

void CardGrid::focus_first()
{
    if (!placed_.empty())
        placed_.front()->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

int CardGrid::_row_count() const
{
    return static_cast<int>((items_.size() + COLS - 1) / COLS);
}

int CardGrid::_rows_in_view() const
{
    int height = viewport()->height();
    // Before the area is first laid out its height means nothing; no area is taller than its
    // screen.
    if (!isVisible()) {
        if (const QScreen *shown_on = screen())
            height = std::max(height, shown_on->availableGeometry().height());
    }
    return height / (card_min_height(access_.show_images) + SPACING) + 1;
}

int CardGrid::_rows_that_fit() const
{
    return std::max(
        1, (viewport()->height() - 2 * MARGIN + SPACING) / (card_max_height(access_.show_images) + SPACING));
}

void CardGrid::_update_scroll_range()
{
    QScrollBar *bar = verticalScrollBar();
    const int fit = _rows_that_fit();
    ranging_ = true;
    bar->setPageStep(fit);
    bar->setRange(0, std::max(0, _row_count() - fit));
    ranging_ = false;
}

ProductCard *CardGrid::_new_card()
{
    auto *card = new ProductCard(QString(), QString(), Decimal(), std::nullopt, access_.show_images,
        access_.can_manage, access_.can_favourites, std::nullopt, host_);
    // The card may show another item by the time it is used: read it then.
    connect(card, &ProductCard::clicked, this,
        [this, card] { emit add_requested(card->item_id(), card->name(), card->price()); });
    connect(card, &ProductCard::edit_requested, this, [this, card] { emit edit_requested(card->item_id()); });
    connect(card, &ProductCard::delete_requested, this,
        [this, card] { emit delete_requested(card->item_id(), card->name()); });
    connect(card, &ProductCard::fav_hotkey_requested, this,
        [this, card](const QString &request) { emit fav_hotkey_requested(card->item_id(), request); });
    return card;
}

void CardGrid::_put_aside(ProductCard *card)
{
    // A hidden focused card would hand the keyboard to whatever comes next, a Log out button
    // perhaps; it stays with the grid.
    if (card->hasFocus())
        setFocus(Qt::OtherFocusReason);
    grid_->removeWidget(card);
    card->hide();
}

void CardGrid::_fill()
{
    const std::size_t begin = static_cast<std::size_t>(verticalScrollBar()->value()) * COLS;
    const std::size_t end = std::min(items_.size(), begin + static_cast<std::size_t>(_rows_in_view()) * COLS);
    const std::size_t count = end > begin ? end - begin : 0;

    // Every change below would lay the grid out again (showing a card even lays out its parents):
    // the layout waits, then runs once.
    grid_->setEnabled(false);
    // An item still in view keeps its card; the others take the cards left over.
    QHash<QString, std::size_t> was_at;
    for (std::size_t i = 0; i < placed_.size(); ++i)
        was_at.insert(placed_[i]->item_id(), i);
    std::vector<ProductCard *> next(count, nullptr);
    std::vector<bool> taken(placed_.size(), false);
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = was_at.constFind(items_[begin + i].id);
        if (found != was_at.constEnd()) {
            next[i] = placed_[*found];
            taken[*found] = true;
        }
    }
    std::vector<ProductCard *> left_over;
    for (std::size_t i = 0; i < placed_.size(); ++i)
        if (!taken[i])
            left_over.push_back(placed_[i]);
    for (std::size_t i = 0; i < count; ++i) {
        if (next[i])
            continue;
        if (!left_over.empty()) {
            next[i] = left_over.back();
            left_over.pop_back();
        } else if (!spare_.empty()) {
            next[i] = spare_.back();
            spare_.pop_back();
        } else {
            next[i] = _new_card();
        }
    }
    for (ProductCard *card : left_over) {
        _put_aside(card);
        spare_.push_back(card);
    }
    // The layout keeps its items in the order they came, which must be the grid's order.
    for (ProductCard *card : placed_)
        grid_->removeWidget(card);
    for (std::size_t i = 0; i < count; ++i) {
        const GridItem &item = items_[begin + i];
        std::optional<QPixmap> photo;
        if (access_.show_images && !item.photo_path.isEmpty())
            photo = thumbs_.pixmap_of(item.photo_path);
        ProductCard *card = next[i];
        card->show_item(item.id, item.name, item.price, photo, item.shortcut_key);
        grid_->addWidget(card, static_cast<int>(i / COLS), static_cast<int>(i % COLS));
        if (card->isHidden())
            card->show();
    }
    placed_ = std::move(next);

    // A short last row is filled so that its cards keep the width of the others.
    for (QWidget *filler : fillers_) {
        grid_->removeWidget(filler);
        filler->hide();
    }
    const int used_rows = static_cast<int>((count + COLS - 1) / COLS);
    if (count % COLS != 0) {
        for (int col = static_cast<int>(count % COLS), k = 0; col < COLS; ++col, ++k) {
            if (k == static_cast<int>(fillers_.size())) {
                auto *filler = new QWidget(host_);
                filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                fillers_.push_back(filler);
            }
            grid_->addWidget(fillers_[k], used_rows - 1, col);
            fillers_[k]->show();
        }
    }
    for (int col = 0; col <= COLS; ++col) {
        grid_->setColumnStretch(col, col < COLS ? 1 : 0);
        grid_->setColumnMinimumWidth(col, 0);
    }
    // Earlier fills may have stretched a row that now holds cards.
    for (int r = 0; r < grid_->rowCount(); ++r)
        grid_->setRowStretch(r, 0);
    if (count > 0) {
        grid_->setRowStretch(used_rows, 1);
        if (empty_) {
            grid_->removeWidget(empty_);
            empty_->hide();
        }
    } else {
        if (!empty_) {
            empty_ = new QLabel(host_);
            empty_->setStyleSheet(QStringLiteral("color: #78716c; padding: 24px;"));
        }
        empty_->setText(brewnest::tr("pos.no_items"));
        grid_->addWidget(empty_, 0, 0);
        empty_->show();
    }
    grid_->setEnabled(true);
    // As tall as its rows need: a partly shown last row is cut by the area, not squeezed.
    const int width = viewport()->width();
    const int needed
        = grid_->hasHeightForWidth() ? grid_->totalHeightForWidth(width) : grid_->totalSizeHint().height();
    host_->setGeometry(0, 0, width, std::max(viewport()->height(), needed));
    grid_->activate();
    // Everything in view at once and laid out within the area: there is nothing to scroll.
    QScrollBar *bar = verticalScrollBar();
    if (begin == 0 && end == items_.size() && needed <= viewport()->height()) {
        ranging_ = true;
        bar->setRange(0, 0);
        ranging_ = false;
    } else if (bar->value() > 0 && bar->value() == bar->maximum()
        && needed + card_max_height(access_.show_images) + SPACING <= viewport()->height()) {
        // The range guessed tall rows; at its end these leave room for one more row above.
        ranging_ = true;
        bar->setRange(0, bar->maximum() - 1);
        ranging_ = false;
        _fill();
    }
}

void CardGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _update_scroll_range();
    _fill();
}

void CardGrid::scrollContentsBy(int, int)
{
    // The scroll bar counts rows: its value is the first row in view.
    if (!ranging_)
        _fill();
}

void CardGrid::wheelEvent(QWheelEvent *event)
{
    // One row a notch: a row of photo cards is already most of a notch's usual travel.
    wheel_delta_ += event->angleDelta().y();
    const int rows = wheel_delta_ / 120;
    wheel_delta_ %= 120;
    if (rows != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - rows);
    event->accept();
}

void CardGrid::_focus_item(int index)
{
    if (items_.empty())
        return;
    index = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
    QScrollBar *bar = verticalScrollBar();
    const int row = index / COLS;
    const int fit = _rows_that_fit();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + fit)
        bar->setValue(row - fit + 1);
    const int position = index - bar->value() * COLS;
    if (position >= 0 && static_cast<std::size_t>(position) < placed_.size())
        placed_[static_cast<std::size_t>(position)]->setFocus(Qt::OtherFocusReason);
}

void CardGrid::keyPressEvent(QKeyEvent *event)
{
    int current = -1;
    const auto focused = std::find(placed_.begin(), placed_.end(), QApplication::focusWidget());
    if (focused != placed_.end())
        current = verticalScrollBar()->value() * COLS + static_cast<int>(focused - placed_.begin());
    const int page = _rows_that_fit() * COLS;
    int target = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        target = current - 1;
        break;
    case Qt::Key_Right:
        target = current + 1;
        break;
    case Qt::Key_Up:
        target = current - COLS;
        break;
    case Qt::Key_Down:
        target = current < 0 ? 0 : current + COLS;
        break;
    case Qt::Key_PageUp:
        target = current - page;
        break;
    case Qt::Key_PageDown:
        target = current + page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = static_cast<int>(items_.size()) - 1;
        break;
    default:
        // Digits, Enter and the rest go on to the window.
        event->ignore();
        return;
    }
    if (current < 0 && event->key() != Qt::Key_Home && event->key() != Qt::Key_End)
        target = verticalScrollBar()->value() * COLS;
    _focus_item(target);
    event->accept();
}

} // namespace brewnest
