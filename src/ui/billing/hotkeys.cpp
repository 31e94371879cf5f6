/*
 * Turns typed digits into items for the order, and gives items those numbers. Digits collect in a
 * buffer that is either looked up at once or left to a single-shot timer; both ways end in the
 * same flush, which emits the item found. Assignment settles on a number, checks its range and its
 * holder, and then writes to the store, so an early return before the write leaves the item's key
 * as it was. Results go out as signals, with no direct call to the cart or the grid.
 */
#include "ui/billing/hotkeys.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "ui/billing/item_grid.h"
#include "ui/message_boxes.h"
#include "workflows/session.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

namespace brewnest {
namespace {

QString q(const std::string &text) { return QString::fromStdString(text); }

// ASCII digits alone count, unlike QChar::isDigit, which accepts digits of other scripts; an empty
// text is no number.
bool all_digits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool typing_into_field()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) != nullptr || qobject_cast<QAbstractSpinBox *>(focus) != nullptr;
}

} // namespace

FavouriteHotkeys::FavouriteHotkeys(LocalDB &db, const Session &session, QWidget *window)
    : QObject(window)
    , db_(db)
    , session_(session)
    , window_(window)
{
    hotkey_timer_.setSingleShot(true);
    connect(&hotkey_timer_, &QTimer::timeout, this, &FavouriteHotkeys::_flush_hotkey);
}

void FavouriteHotkeys::set_favourite_hotkey(const std::string &item_id, const QString &request)
{
    if (!session_.is_logged_in())
        return;
    QWidget *parent = window_;
    const QString wanted = request.trimmed().toLower();
    const std::optional<ItemRow> item = db_.get_item(item_id);

    QString assigned = wanted;
    if (wanted == QLatin1String(FAV_REQUEST_ASK)) {
        // The dialog opens at the item's present number, such as 12; an item without one, or whose
        // key isn't all digits, starts at 1.
        const QString current = item && item->shortcut_key ? q(*item->shortcut_key) : QString();
        bool ok = false;
        const int number = QInputDialog::getInt(parent, QStringLiteral("Favourite number"),
            QStringLiteral("Enter a number from 1 to 99:"), all_digits(current) ? current.toInt() : 1, 1, 99, 1, &ok);
        if (!ok)
            return;
        assigned = QString::number(number);
    } else if (wanted == QLatin1String(FAV_REQUEST_NEXT_FREE)) {
        const auto next = db_.next_free_shortcut_key(item_id);
        if (!next) {
            QMessageBox::information(parent, QStringLiteral("Favourite keys full"),
                QStringLiteral("All favourite numbers 1–99 are in use. Remove one first."));
            return;
        }
        assigned = q(*next);
    }

    // No value means removal: an empty request skips the checks below and reaches the store as
    // nullopt.
    std::optional<std::string> key;
    if (!assigned.isEmpty()) {
        key = assigned.toStdString();
        if (!LocalDB::is_favourite_key(key)) {
            QMessageBox::warning(parent, QStringLiteral("Invalid key"),
                QStringLiteral("Favourite keys must be a number from 1 to 99."));
            return;
        }
        const auto holder = db_.item_by_shortcut(*key);
        // An item may be given the number it already holds, so a holder with the same id passes.
        if (holder && holder->id != item_id) {
            const QString other = holder->name.empty() ? QStringLiteral("another item") : q(holder->name);
            // Item names come from the menu and show as typed, never as markup.
            show_box(parent, QMessageBox::Warning, QStringLiteral("Favourite key in use"),
                QStringLiteral("Key %1 is already used on “%2”.\n\nRemove key %1 from that item first, then assign "
                               "it here.")
                    .arg(assigned, other));
            return;
        }
    }
    try {
        db_.set_shortcut_key(item_id, key);
    } catch (const UserError &refusal) {
        // A deleted item still holds the number.
        show_box(parent, QMessageBox::Warning, QStringLiteral("Favourite key in use"),
            QString::fromUtf8(refusal.what()));
        return;
    }
    emit favourites_changed();

    const auto stored = db_.get_item(item_id);
    const QString name = stored ? q(stored->name) : QStringLiteral("item");
    emit status_changed(key ? QStringLiteral("Hotkey %1 → %2").arg(assigned, name)
                            : QStringLiteral("Removed hotkey from %1").arg(name));
}

bool FavouriteHotkeys::_hotkey_has_longer(const QString &prefix) const
{
    for (const std::string &used : db_.used_shortcut_keys()) {
        const QString key = q(used);
        // Strictly longer: with 1 and 12 in use, prefix 1 gives true because of 12; with 1 alone
        // it gives false.
        if (all_digits(key) && key.size() > prefix.size() && key.startsWith(prefix))
            return true;
    }
    return false;
}

void FavouriteHotkeys::_flush_hotkey()
{
    const QString number = hotkey_buf_;
    // Emptied before the signal goes out, so the next digit begins a new number whatever the slots
    // do.
    hotkey_buf_.clear();
    if (number.isEmpty())
        return;
    const auto item = db_.item_by_shortcut(number.toStdString());
    Decimal price;
    if (item && Decimal::try_parse(item->price, price))
        emit add_requested(q(item->id), q(item->name), price);
}

bool FavouriteHotkeys::key_press(QKeyEvent *event, bool on_billing)
{
    if (!on_billing)
        return false;
    // Tested before the focus check, so an Enter that a text field lets through still pays.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit checkout_requested();
        return true;
    }
    if (typing_into_field())
        return false;
    const QString text = event->text().trimmed();
    if (text.size() == 1 && all_digits(text)) {
        // The immediate flush below doesn't stop the timer, so one left running from the first
        // digit would cut a later number short.
        hotkey_timer_.stop();
        hotkey_buf_ += text;
        // With 1 and 12 in use, typing 1 starts the wait and a 2 within it makes 12, which is
        // looked up at once.
        if (hotkey_buf_.size() >= 2 || !_hotkey_has_longer(hotkey_buf_))
            _flush_hotkey();
        else
            hotkey_timer_.start(HOTKEY_WAIT_MS);
        return true;
    }
    // Escape drops a half-typed number but isn't reported as taken, so it can still act elsewhere.
    if (event->key() == Qt::Key_Escape) {
        hotkey_buf_.clear();
        hotkey_timer_.stop();
    }
    return false;
}

} // namespace brewnest
