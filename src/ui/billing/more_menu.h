#pragma once
// The ☰ popover of the Billing header: a small floating menu with sync now (showing how many
// uploads wait), recent bills and close counter; and the ☰ button's open/close behaviour.

#include <QFrame>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>

class QLabel;

namespace brewnest {

class MoreMenuRow : public QFrame {
    Q_OBJECT
public:
    MoreMenuRow(const QString &icon, const QString &title = QString(), bool show_chevron = false,
        QWidget *parent = nullptr);

    void set_title(const QString &text);
    QString title() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *title_ = nullptr;
};

// Where a popover of `size` goes with its top-right corner at `p`: kept 8 pixels inside
// `available` (right, then left, then bottom, then top).
QRect place_popover(const QPoint &p, const QSize &size, const QRect &available);

class MoreMenuPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int WIDTH = 236;

    explicit MoreMenuPopup(QWidget *parent = nullptr);

    void apply_labels(int pending = 0);
    void popup_at(const QPoint &global_pos);
    // Drawn with a soft shadow on a transparent margin; only where windows are composited.
    bool shadowed() const { return shadowed_; }

signals:
    void sync_clicked();
    void recent_clicked();
    void close_clicked();
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const bool shadowed_;
    MoreMenuRow *sync_row_ = nullptr;
    MoreMenuRow *recent_row_ = nullptr;
    MoreMenuRow *close_row_ = nullptr;
};

// The checkable ☰ button (`moreMenuBtn`) and its popover. A click while the popover is open, or
// within 150 ms of it closing (the click outside that closed it), closes instead of reopening.
class MoreMenu : public QPushButton {
    Q_OBJECT
public:
    static constexpr int REOPEN_GUARD_MS = 150;

    explicit MoreMenu(QWidget *parent = nullptr);

    MoreMenuPopup *popup() const { return popup_; }
    // The button's tooltip and the sync row follow the uploads waiting.
    void show_pending(int pending);

private:
    void _open_more_menu();
    void _on_more_menu_closed();

    MoreMenuPopup *popup_;
    bool more_just_closed_ = false;
};

} // namespace brewnest
