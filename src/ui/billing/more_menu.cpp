/*
 * Opens a small popup under a checkable button and turns a press on one of its rows into a signal.
 * A click on the button reaches _open_more_menu, which hands a point below the button to popup_at;
 * that sizes the window, fits it to the screen and shows it. A row press hides the popup first and
 * then emits the row's signal. Hiding ends in hideEvent and its closed signal, which unchecks the
 * button and starts the short guard against reopening. Shadow or mask is settled once, at
 * construction.
 */
#include "ui/billing/more_menu.h"

#include "i18n/catalogue.h"
#include "ui/theme/theme_lumo.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace brewnest {
namespace {

// Where no compositor blends a window with what lies under it, the transparent margin and the
// soft shadow come out as a black rectangle. Windows, macOS and Wayland always composite; an X
// server may not, and Qt does not tell.
bool windows_composite()
{
    // The wayland test is a prefix match, so names such as wayland-egl count too; xcb and other
    // names give false and lead to the opaque, masked card.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("windows") || platform == QLatin1String("cocoa")
        || platform.startsWith(QLatin1String("wayland"));
}

constexpr int SHADOW_MARGIN = 8;
constexpr int CARD_RADIUS = 14;

QFrame *separator()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("moreMenuSep"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

} // namespace

MoreMenuRow::MoreMenuRow(const QString &icon, const QString &title, bool show_chevron, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("moreMenuRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setMinimumHeight(42);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // The labels are made without a parent and pass to the row through its layout. They ignore
    // mouse presses, so a press on the icon or title still arrives at the row.
    auto *icon_label = new QLabel(icon);
    icon_label->setObjectName(QStringLiteral("moreMenuIcon"));
    icon_label->setTextFormat(Qt::PlainText);
    icon_label->setAlignment(Qt::AlignCenter);
    icon_label->setFixedSize(24, 24);
    row->addWidget(icon_label, 0, Qt::AlignVCenter);
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("moreMenuTitle"));
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    if (show_chevron) {
        auto *chevron = new QLabel(QStringLiteral("›"));
        chevron->setObjectName(QStringLiteral("moreMenuChevron"));
        chevron->setAlignment(Qt::AlignCenter);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
}

void MoreMenuRow::set_title(const QString &text)
{
    title_->setText(text);
}

QString MoreMenuRow::title() const
{
    return title_->text();
}

void MoreMenuRow::mousePressEvent(QMouseEvent *event)
{
    // Acts on the press, not the release. Connected slots run before the base handler, so none of
    // them may delete the row directly.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}

QRect place_popover(const QPoint &p, const QSize &size, const QRect &available)
{
    constexpr int MARGIN = 8;
    // QRect's right edge is left + width - 1, hence the + 1: with p.x() 1000 and width 236 the
    // left edge is 765 and the right edge 1000.
    QRect rect(QPoint(p.x() - size.width() + 1, p.y()), size);
    // The margin applies once an edge is crossed: with available ending at 1919, a right edge of
    // 1930 moves to 1911, while 1915 stays. Left is tested after right and top after bottom, so a
    // popup larger than the screen keeps its left and top edges in view.
    if (rect.right() > available.right())
        rect.moveRight(available.right() - MARGIN);
    if (rect.left() < available.left())
        rect.moveLeft(available.left() + MARGIN);
    if (rect.bottom() > available.bottom())
        rect.moveBottom(available.bottom() - MARGIN);
    if (rect.top() < available.top())
        rect.moveTop(available.top() + MARGIN);
    return rect;
}

MoreMenuPopup::MoreMenuPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , shadowed_(windows_composite())
{
    setObjectName(QStringLiteral("moreMenuPopupShell"));
    // At least the designed width; wider when a title needs it, so no row is ever cut.
    setMinimumWidth(WIDTH);
    auto *shell = new QVBoxLayout(this);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("moreMenuPopup"));
    if (shadowed_) {
        setAttribute(Qt::WA_TranslucentBackground);
        shell->setContentsMargins(SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN);
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(12, 19, 35, 50));
        card->setGraphicsEffect(shadow);
    } else {
        // The card is the whole window, its round corners cut by a mask (no alpha needed); the
        // window behind the card's smoothed edge is the card's colour, not undefined black.
        shell->setContentsMargins(0, 0, 0, 0);
        setStyleSheet(
            QStringLiteral("QFrame#moreMenuPopupShell { background: %1; }").arg(QLatin1String(CARD)));
    }
    shell->addWidget(card);

    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(0);
    sync_row_ = new MoreMenuRow(QStringLiteral("🔄"));
    recent_row_ = new MoreMenuRow(QStringLiteral("🧾"), QString(), true);
    close_row_ = new MoreMenuRow(QStringLiteral("🏪"));
    rows->addWidget(sync_row_);
    rows->addWidget(separator());
    rows->addWidget(recent_row_);
    rows->addWidget(separator());
    rows->addWidget(close_row_);

    // hide() comes first, so the popup is gone and closed has been emitted before a slot opens a
    // modal dialog; an open popup would still be holding the mouse.
    auto hide_then = [this](void (MoreMenuPopup::*signal)()) {
        return [this, signal] {
            hide();
            emit(this->*signal)();
        };
    };
    connect(sync_row_, &MoreMenuRow::clicked, this, hide_then(&MoreMenuPopup::sync_clicked));
    connect(recent_row_, &MoreMenuRow::clicked, this, hide_then(&MoreMenuPopup::recent_clicked));
    connect(close_row_, &MoreMenuRow::clicked, this, hide_then(&MoreMenuPopup::close_clicked));
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::hide);

    // The rows start with empty titles; filling them here makes the popup readable before
    // show_pending is first called.
    apply_labels(0);
}

void MoreMenuPopup::apply_labels(int pending)
{
    sync_row_->set_title(pending != 0
            ? brewnest::tr("pos.sync_data_pending", { { "count", QString::number(pending) } })
            : brewnest::tr("pos.sync_data"));
    recent_row_->set_title(brewnest::tr("pos.recent_bills"));
    close_row_->set_title(brewnest::tr("pos.close_counter"));
    // A new text can change the width needed, so an open popup is resized at once. A hidden one
    // waits for popup_at, which calls adjustSize itself.
    if (isVisible())
        adjustSize();
}

void MoreMenuPopup::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (shadowed_)
        return;
    // A mask is in window pixels and does not follow the size, so it is rebuilt at each resize; a
    // stale one would cut off a widened popup.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), CARD_RADIUS, CARD_RADIUS);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void MoreMenuPopup::popup_at(const QPoint &global_pos)
{
    // The size is settled first, because placement works from the right edge and needs the final
    // width.
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(global_pos);
    // screenAt gives null when the point lies on no screen; the primary screen then sets the
    // limits. With no screen at all the position is used unadjusted.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize size = frameGeometry().size();
    const QRect place = screen ? place_popover(global_pos, size, screen->availableGeometry())
                               : QRect(QPoint(global_pos.x() - size.width() + 1, global_pos.y()), size);
    move(place.topLeft());
    show();
    raise();
    activateWindow();
}

void MoreMenuPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}

MoreMenu::MoreMenu(QWidget *parent)
    : QPushButton(QStringLiteral("☰"), parent)
    , popup_(new MoreMenuPopup(this))
{
    setObjectName(QStringLiteral("moreMenuBtn"));
    setFixedSize(36, 36);
    // A checkable button flips its state before clicked is emitted, so _open_more_menu sets the
    // state explicitly on both of its paths.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &MoreMenu::_open_more_menu);
    connect(popup_, &MoreMenuPopup::closed, this, &MoreMenu::_on_more_menu_closed);
}

void MoreMenu::show_pending(int pending)
{
    popup_->apply_labels(pending);
    setToolTip(pending != 0 ? brewnest::tr("pos.sync_data_pending", { { "count", QString::number(pending) } })
                            : brewnest::tr("pos.more"));
}

void MoreMenu::_open_more_menu()
{
    // A press outside closes a Qt::Popup, so the click on the button can arrive with the popup
    // already hidden; the flag tells that click from a fresh one. A click 40 ms after closing just
    // unchecks the button, one at 200 ms opens the popup.
    if (popup_->isVisible() || more_just_closed_) {
        popup_->hide();
        setChecked(false);
        return;
    }
    setChecked(true);
    // For a button at global (1000, 20), bottomRight maps to (1035, 55), so the popup's top-right
    // corner is asked for at (1035, 61).
    popup_->popup_at(mapToGlobal(rect().bottomRight()) + QPoint(0, 6));
}

void MoreMenu::_on_more_menu_closed()
{
    setChecked(false);
    more_just_closed_ = true;
    QTimer::singleShot(REOPEN_GUARD_MS, this, [this] { more_just_closed_ = false; });
}

} // namespace brewnest
