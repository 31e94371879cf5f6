#pragma once
// Page 0 of the main window: user name (also the phone number that lists the user's shops),
// shop and password. It only collects the form; the window signs in.

#include "workflows/session.h"

#include <QTimer>
#include <QWidget>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brewnest {

class LocalDB;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(LocalDB &db, QWidget *parent = nullptr);

    void apply_language();
    LoginValues values() const;
    void set_busy(bool busy);
    void show_error(const QString &message);
    void clear_error();
    void focus_password();
    // Re-reads the saved shop; looks the shops up again for a long enough user name.
    void refresh_saved_shop();

signals:
    void login_requested(const brewnest::LoginValues &values);
    void exit_requested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _submit();
    void _lock_shop_combo();
    void _lookup_shops();

    LocalDB &db_;
    QString saved_shop_;
    QLineEdit *api_url_;
    QLineEdit *username_;
    QComboBox *shop_combo_;
    QLineEdit *password_;
    QLabel *error_;
    QPushButton *login_btn_;
    QPushButton *exit_btn_;
    QLabel *shop_hint_;
    QLabel *username_label_;
    QLabel *shop_label_;
    QLabel *password_label_;
    QTimer lookup_timer_;
};

} // namespace brewnest
