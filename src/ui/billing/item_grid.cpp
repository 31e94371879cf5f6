/*
 * Filters the store's items by category and search text and hands the result to the card grid. A
 * change of category, search text or photo view ends in _show_matches, which keeps the last read
 * rows and goes back to the store when the selection or the store's version differs, or when
 * reload_items has asked for it. While the page is put away, that work is merely marked as due,
 * and showEvent or focus_cards catches up. Clicks on cards pass through as this widget's own
 * signals.
 */
#include "ui/billing/item_grid.h"

#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "ui/theme/brand.h"
#include "ui/theme/design.h"
#include "ui/theme/theme_lumo.h"
#include "workflows/session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <utility>

namespace brewnest {
namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Takes every entry out of the layout and schedules its widget for deletion.
void clear_layout(QLayout *layout)
{
    // takeAt hands the entry to the caller, hence the delete; a stretch has no widget and just
    // goes. Widgets are hidden now and deleted from the event loop, so one that is still handling
    // its own signal survives until then.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

ItemGrid::ItemGrid(LocalDB &db, const Session &session, QWidget *parent)
    : QWidget(parent)
    , db_(db)
    , session_(session)
{
    auto *layout = plain_column(this, QSizePolicy::Expanding, QSizePolicy::Expanding, 12);
    // The header comes first because it creates search_ and photo_btn_, which are connected
    // further down.
    layout->addWidget(_build_header());

    auto *cat_bar = new QWidget;
    cat_layout_ = new QHBoxLayout(cat_bar);
    cat_layout_->setSpacing(8);
    cat_group_ = new QButtonGroup(this);
    cat_group_->setExclusive(true);
    layout->addWidget(cat_bar);

    cards_ = new CardGrid(thumbs_);
    layout->addWidget(cards_, 1);
    connect(cards_, &CardGrid::add_requested, this, &ItemGrid::add_requested);
    connect(cards_, &CardGrid::edit_requested, this, &ItemGrid::edit_requested);
    connect(cards_, &CardGrid::delete_requested, this, &ItemGrid::delete_requested);
    connect(cards_, &CardGrid::fav_hotkey_requested, this, &ItemGrid::fav_hotkey_requested);

    connect(search_, &QLineEdit::textChanged, this, &ItemGrid::_show_matches);
    // The filter sees Enter before the line edit does, so adding a match can keep the key from
    // going on to the window.
    search_->installEventFilter(this);
    connect(photo_btn_, &QPushButton::clicked, this, &ItemGrid::_toggle_images);
    // A line edit keeps a typed "/" for itself, so the key only jumps while not typing.
    for (const QKeySequence &keys : { QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_Slash) }) {
        auto *jump = new QShortcut(keys, this);
        jump->setContext(Qt::WindowShortcut);
        connect(jump, &QShortcut::activated, this, &ItemGrid::_focus_search);
    }
}

bool ItemGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _add_first_match())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ItemGrid::_add_first_match()
{
    // An empty search lets Enter go on to the window, which pays.
    if (search_->text().trimmed().isEmpty())
        return false;
    // Text that matches nothing still takes Enter, so a mistyped search doesn't pay the bill.
    if (!cards_->items().empty()) {
        // A copy, because clearing the search refills the cards and a reference into their list
        // might not outlive that.
        const GridItem first = cards_->items().front();
        emit add_requested(first.id, first.name, first.price);
        search_->clear();
    }
    return true;
}

void ItemGrid::_focus_search()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

void ItemGrid::focus_cards()
{
    // Overdue cards are made first, so that there is something to focus.
    if (stale_)
        _show_matches();
    cards_->focus_first();
}

void ItemGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (stale_)
        _show_matches();
}

// Walks up to the window, looking for a widget that was hidden on purpose. isHidden alone isn't
// enough: a new child that has not been shown yet also reports hidden, but lacks the explicit
// flag. The window itself isn't tested.
bool ItemGrid::_put_away() const
{
    for (const QWidget *widget = this; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    return false;
}

QFrame *ItemGrid::_build_header()
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("headerBar"));
    header_row_ = new QHBoxLayout(header);
    header_row_->setContentsMargins(16, 12, 16, 12);
    header_row_->setSpacing(8);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("posSearch"));
    search_->setMinimumWidth(240);
    search_->setMaximumWidth(520);
    search_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    photo_btn_ = new QPushButton;
    photo_btn_->setObjectName(QStringLiteral("photoViewBtn"));
    photo_btn_->setCheckable(true);
    photo_btn_->setIconSize(QSize(22, 22));
    photo_btn_->setCursor(Qt::PointingHandCursor);
    photo_btn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    header_row_->addWidget(_logo_label(36));
    header_row_->addWidget(_brand_wordmark(20));
    header_row_->addSpacing(8);
    header_row_->addWidget(search_);
    // The stretch pushes the photo button to the right edge; widgets added later by add_to_header
    // land after it.
    header_row_->addStretch(1);
    header_row_->addWidget(photo_btn_);
    return header;
}

void ItemGrid::add_to_header(QWidget *widget)
{
    header_row_->addWidget(widget);
}

void ItemGrid::apply_language()
{
    // Qualified, because inside a QObject class a plain tr would find QObject::tr.
    search_->setPlaceholderText(brewnest::tr("pos.search"));
    _refresh_images_btn();
}

QPushButton *ItemGrid::_add_pill(const QString &text, const std::optional<std::string> &selection)
{
    // A category name is shown as typed: "&" is no mnemonic.
    auto *pill = new QPushButton(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
    pill->setObjectName(QStringLiteral("catPill"));
    pill->setCheckable(true);
    // At the sheet's 18 px radius a lower pill would lose its rounding.
    pill->setMinimumHeight(36);
    // The selection is captured by value, as the parameter is a reference that ends with this
    // call. Connecting clicked rather than toggled means that setChecked in reload_categories
    // starts no reload.
    connect(pill, &QPushButton::clicked, this, [this, selection] { _select_category(selection); });
    cat_group_->addButton(pill);
    cat_layout_->addWidget(pill);
    cat_buttons_.append(pill);
    return pill;
}

void ItemGrid::reload_categories()
{
    // The old pills live on until the event loop deletes them; left in the exclusive group, they
    // would still take part in its checked state.
    for (QAbstractButton *button : cat_group_->buttons())
        cat_group_->removeButton(button);
    clear_layout(cat_layout_);
    cat_buttons_.clear();

    const std::vector<CategoryRow> categories = db_.list_categories();
    _add_pill(brewnest::tr("pos.all"), std::nullopt)->setChecked(true);
    _add_pill(brewnest::tr("pos.favourites"), std::string(FAVOURITES_SELECTION))
        ->setToolTip(QStringLiteral("Hotkeys 1–9 add these items to the bill"));
    for (const CategoryRow &category : categories)
        _add_pill(q(category.name), category.id);
    // clear_layout removed the previous stretch along with the pills, so each rebuild adds one to
    // keep them on the left.
    cat_layout_->addStretch(1);
    category_id_.reset();
}

void ItemGrid::_select_category(const std::optional<std::string> &category)
{
    category_id_ = category;
    reload_items();
}

void ItemGrid::_toggle_images()
{
    // A checkable button has already flipped when clicked arrives, so this reads the new state.
    show_images_ = photo_btn_->isChecked();
    _refresh_images_btn();
    reload_items();
}

void ItemGrid::_refresh_images_btn()
{
    // The picture glyph alone, its words in the tooltip: at the narrowest window the header has
    // no room for them beside the search field.
    const QString words = brewnest::tr(show_images_ ? "pos.hide_images" : "pos.show_images");
    photo_btn_->setChecked(show_images_);
    photo_btn_->setToolTip(words);
    photo_btn_->setAccessibleName(words);
    photo_btn_->setIcon(_photo_icon(QLatin1String(BRAND_WAVE), 22));
}

std::optional<std::string> ItemGrid::current_category_name() const
{
    // Neither all items nor the favourites is a real category, so both give no name.
    if (!category_id_ || *category_id_ == FAVOURITES_SELECTION)
        return std::nullopt;
    return db_.category_name(category_id_);
}

void ItemGrid::reload_items()
{
    // Photos may have been replaced under the same file names, and the store changed.
    thumbs_.forget_signatures();
    // Forces a read even if the store's version is unchanged. If the grid is put away, the flag
    // stays false until the grid is shown.
    listed_ok_ = false;
    _show_matches();
}

void ItemGrid::_show_matches()
{
    if (_put_away()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    // Taken before the rows are read: a write that came in between would leave the older version
    // recorded and cause another read next time.
    const LocalDB::Version version = db_.version();
    if (!listed_ok_ || listed_selection_ != category_id_ || !(listed_version_ == version)) {
        std::vector<ItemRow> rows;
        if (category_id_ && *category_id_ == FAVOURITES_SELECTION)
            rows = db_.list_favourite_items();
        else
            rows = db_.list_items(category_id_);
        listed_.clear();
        listed_.reserve(rows.size());
        for (const ItemRow &row : rows) {
            Decimal price;
            // A row whose price can't be parsed gets no card.
            if (!Decimal::try_parse(row.price, price))
                continue;
            GridItem item { q(row.id), q(row.name), price, std::nullopt, QString() };
            if (row.shortcut_key)
                item.shortcut_key = q(*row.shortcut_key);
            if (row.image_path)
                item.photo_path = q(*row.image_path);
            // Lowered once per read rather than at each keystroke, and before item is moved from
            // on the next line.
            QString lower = item.name.toLower();
            listed_.push_back({ std::move(item), std::move(lower) });
        }
        listed_ok_ = true;
        listed_selection_ = category_id_;
        listed_version_ = version;
    }

    // Typing " TEA " searches for "tea" and finds "Iced Tea" anywhere in the name; blanks alone
    // match everything.
    const QString query = search_->text().trimmed().toLower();
    std::vector<GridItem> shown;
    shown.reserve(listed_.size());
    for (const Listed &listed : listed_) {
        if (!query.isEmpty() && !listed.lower_name.contains(query))
            continue;
        // The photo path is cleared on the copy, so listed_ keeps it for the photo view.
        shown.push_back(listed.item);
        if (!show_images_)
            shown.back().photo_path.clear();
    }
    // The session is asked again on each refill, so the cards follow a login or a change of rights
    // from the next refill on.
    cards_->show_items(std::move(shown), { show_images_, session_.can_admin(), session_.is_logged_in() });
}

} // namespace brewnest
