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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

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
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

ProductCard::ProductCard(QString item_id, const QString &name, const Decimal &price,
    const std::optional<QPixmap> &photo, bool show_image, bool can_manage, bool can_favourites,
    std::optional<QString> shortcut_key, QWidget *parent)
    : QFrame(parent)
    , item_id_(std::move(item_id))
    , name_(name)
    , can_manage_(can_manage)
    , can_favourites_(can_favourites || can_manage)
    , shortcut_key_(std::move(shortcut_key))
{
    setObjectName(QStringLiteral("productCard"));
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and the arrow keys, not by a click, so a click leaves the search field typing.
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ProductCard::_show_menu);
    if (show_image) {
        setMinimumHeight(188);
        setMaximumHeight(200);
    } else {
        setMinimumHeight(72);
        setMaximumHeight(96);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QStringList tips { QStringLiteral("Left click: add to order") };
    if (can_manage_)
        tips << QStringLiteral("Right click: Edit / Favourites");
    else if (can_favourites_)
        tips << QStringLiteral("Right click: Favourites");
    setToolTip(tips.join(QStringLiteral(" · ")));

    auto *title = new QLabel(name);
    title->setTextFormat(Qt::PlainText); // names come from the menu, never markup
    title->setWordWrap(true);
    title->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::DemiBold));
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto *price_label = new QLabel(QStringLiteral("₹") + q(price.to_fixed(2)));
    price_label->setObjectName(QStringLiteral("priceGreen"));
    price_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    bottom->addWidget(price_label, 1);
    if (shortcut_key_) {
        auto *key = new QLabel(*shortcut_key_);
        key->setObjectName(QStringLiteral("favKey"));
        key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        key->setToolTip(QStringLiteral("Hotkey ") + *shortcut_key_);
        bottom->addWidget(key, 0);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignTop);
    if (show_image) {
        auto *photo_label = new QLabel;
        photo_label->setObjectName(QStringLiteral("productPhoto"));
        photo_label->setAlignment(Qt::AlignCenter);
        photo_label->setFixedHeight(CARD_PHOTO_SIZE);
        photo_label->setMinimumWidth(80);
        photo_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (photo)
            photo_label->setPixmap(*photo);
        layout->addWidget(photo_label);
    }
    layout->addWidget(title);
    layout->addLayout(bottom);
}

void ProductCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}

void ProductCard::keyPressEvent(QKeyEvent *event)
{
    // Space adds the focused card as a click does; Enter goes on to the window, which pays.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

std::unique_ptr<QMenu> ProductCard::context_menu()
{
    if (!can_manage_ && !can_favourites_)
        return nullptr;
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
    if (auto menu = context_menu())
        menu->exec(mapToGlobal(pos));
}

ItemGrid::ItemGrid(LocalDB &db, const Session &session, QWidget *parent)
    : QWidget(parent)
    , db_(db)
    , session_(session)
{
    auto *layout = plain_column(this, QSizePolicy::Expanding, QSizePolicy::Expanding, 12);
    layout->addWidget(_build_header());

    auto *cat_bar = new QWidget;
    cat_layout_ = new QHBoxLayout(cat_bar);
    cat_layout_->setSpacing(8);
    cat_group_ = new QButtonGroup(this);
    cat_group_->setExclusive(true);
    layout->addWidget(cat_bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *grid_host = new QWidget;
    grid_ = new QGridLayout(grid_host);
    grid_->setSpacing(8);
    grid_->setContentsMargins(4, 4, 4, 4);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(grid_host);
    show_page_through(grid_host);
    layout->addWidget(scroll, 1);
    card_area_ = scroll;

    connect(search_, &QLineEdit::textChanged, this, &ItemGrid::reload_items);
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
    if (first_match_) {
        const Match match = *first_match_;
        emit add_requested(match.id, match.name, match.price);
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
    for (int i = 0; i < grid_->count(); ++i) {
        if (auto *card = qobject_cast<ProductCard *>(grid_->itemAt(i)->widget())) {
            card->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    card_area_->setFocus(Qt::OtherFocusReason);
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
    connect(pill, &QPushButton::clicked, this, [this, selection] { _select_category(selection); });
    cat_group_->addButton(pill);
    cat_layout_->addWidget(pill);
    cat_buttons_.append(pill);
    return pill;
}

void ItemGrid::reload_categories()
{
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
    if (!category_id_ || *category_id_ == FAVOURITES_SELECTION)
        return std::nullopt;
    return db_.category_name(category_id_);
}

ProductCard *ItemGrid::_make_card(const ItemRow &row, const QString &name, const Decimal &price,
    const std::optional<QPixmap> &photo, bool can_manage, bool can_favourites)
{
    std::optional<QString> key;
    if (row.shortcut_key)
        key = q(*row.shortcut_key);
    auto *card
        = new ProductCard(q(row.id), name, price, photo, show_images_, can_manage, can_favourites, key);
    const QString id = card->item_id();
    connect(
        card, &ProductCard::clicked, this, [this, id, name, price] { emit add_requested(id, name, price); });
    connect(card, &ProductCard::edit_requested, this, [this, id] { emit edit_requested(id); });
    connect(
        card, &ProductCard::delete_requested, this, [this, id, name] { emit delete_requested(id, name); });
    connect(card, &ProductCard::fav_hotkey_requested, this,
        [this, id](const QString &request) { emit fav_hotkey_requested(id, request); });
    return card;
}

void ItemGrid::reload_items()
{
    // Hiding a focused card would hand the keyboard to whatever comes next, a Log out button
    // perhaps; it stays with the cards.
    const bool cards_had_focus = card_area_->isAncestorOf(QApplication::focusWidget());
    QGridLayout *grid = grid_;
    QWidget *host_widget = grid->parentWidget();
    if (host_widget)
        host_widget->setUpdatesEnabled(false);
    // Fillers and the empty notice go; cards wait to be placed again or deleted below.
    while (QLayoutItem *item = grid->takeAt(0)) {
        QWidget *widget = item->widget();
        if (widget && !qobject_cast<ProductCard *>(widget)) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    const QString query = search_->text().trimmed().toLower();
    std::vector<ItemRow> rows;
    if (category_id_ && *category_id_ == FAVOURITES_SELECTION)
        rows = db_.list_favourite_items();
    else
        rows = db_.list_items(category_id_);

    const bool can_manage = session_.can_admin();
    const bool can_favourites = session_.is_logged_in();
    const QString access
        = QStringLiteral("%1%2%3").arg(int(show_images_)).arg(int(can_manage)).arg(int(can_favourites));
    const QChar sep(0x1f);
    QHash<QString, QString> current_key; // item id → key of its card as it must look now
    QSet<ProductCard *> placed;
    first_match_.reset();
    int n = 0;
    for (const ItemRow &row : rows) {
        Decimal price;
        if (!Decimal::try_parse(row.price, price))
            continue;
        const QString id = q(row.id);
        const QString name = q(row.name);
        const QString photo_path = show_images_ && row.image_path ? q(*row.image_path) : QString();
        const QString photo_file = ThumbnailCache::signature(photo_path);
        const QString key = id + sep + access + sep + name + sep + q(row.price) + sep
            + q(row.shortcut_key.value_or("-")) + sep + photo_file;
        current_key.insert(id, key);
        if (!query.isEmpty() && !name.toLower().contains(query))
            continue;
        ProductCard *&card = cards_[key];
        if (!card) {
            std::optional<QPixmap> photo;
            if (!photo_file.isEmpty())
                photo = thumbs_.pixmap(photo_path, photo_file);
            card = _make_card(row, name, price, photo, can_manage, can_favourites);
        }
        if (!first_match_)
            first_match_ = Match { id, name, price };
        grid->addWidget(card, n / GRID_COLS, n % GRID_COLS);
        card->show();
        placed.insert(card);
        ++n;
    }
    // Cards left out wait hidden for the next search; those that no longer look like their
    // item (or were built for other access or view) go.
    for (auto it = cards_.begin(); it != cards_.end();) {
        ProductCard *card = it.value();
        if (placed.contains(card)) {
            ++it;
            continue;
        }
        card->hide();
        const QString id = it.key().section(sep, 0, 0);
        const bool stale = it.key().section(sep, 1, 1) != access
            || (current_key.contains(id) && current_key.value(id) != it.key());
        if (stale) {
            card->deleteLater();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }

    for (int col = 0; col <= GRID_COLS; ++col) {
        grid->setColumnStretch(col, col < GRID_COLS ? 1 : 0);
        grid->setColumnMinimumWidth(col, 0);
    }
    if (n % GRID_COLS != 0) {
        for (int col = n % GRID_COLS; col < GRID_COLS; ++col) {
            auto *filler = new QWidget;
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            grid->addWidget(filler, n / GRID_COLS, col);
        }
    }
    // Earlier builds may have stretched a row that now holds cards.
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, 0);
    if (n > 0) {
        grid->setRowStretch((n + GRID_COLS - 1) / GRID_COLS, 1);
    } else {
        auto *empty = new QLabel(brewnest::tr("pos.no_items"));
        empty->setStyleSheet(QStringLiteral("color: #78716c; padding: 24px;"));
        grid->addWidget(empty, 0, 0);
    }
    if (host_widget)
        host_widget->setUpdatesEnabled(true);
    if (cards_had_focus)
        focus_cards();
}

} // namespace brewnest
