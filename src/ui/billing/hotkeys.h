#pragma once
// Favourite numbers: assigning an item its number (1–99) from the card menu, and ringing items
// up by typing their number on the Billing tab. A first digit waits 450 ms for a second one only
// while a longer number in use begins with it. Enter pays.

#include "core/decimal.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class QKeyEvent;
class QWidget;

namespace brewnest {

class LocalDB;
class Session;

class FavouriteHotkeys : public QObject {
    Q_OBJECT
public:
    static constexpr int HOTKEY_WAIT_MS = 450;

    // Dialogs and message boxes open over `window`, the QObject parent.
    FavouriteHotkeys(LocalDB &db, const Session &session, QWidget *window);

    // `request`: FAV_REQUEST_NEXT_FREE, FAV_REQUEST_ASK, a number, or empty to remove it.
    void set_favourite_hotkey(const std::string &item_id, const QString &request);
    // The window's key handling; true when the key was taken. `on_billing`: the workspace shows
    // with the Billing tab current.
    bool key_press(QKeyEvent *event, bool on_billing);

    const QString &buffer() const { return hotkey_buf_; }
    const QTimer &timer() const { return hotkey_timer_; }

signals:
    void add_requested(const QString &item_id, const QString &name, const brewnest::Decimal &price);
    void checkout_requested();
    // A number was assigned or removed: the grid must show it.
    void favourites_changed();
    void status_changed(const QString &text);

private:
    bool _hotkey_has_longer(const QString &prefix) const;
    // Ends the number being typed and rings up its item (also the timer's time-out).
    void _flush_hotkey();

    LocalDB &db_;
    const Session &session_;
    QWidget *window_;
    QString hotkey_buf_;
    QTimer hotkey_timer_;
};

} // namespace brewnest
