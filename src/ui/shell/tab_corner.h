#pragma once
// The corner at the top right of the workspace's tab bar: the user pill (person glyph and
// welcome text) and the logout button.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace brewnest {

struct WelcomeText;

class TabCorner : public QWidget {
    Q_OBJECT
public:
    explicit TabCorner(QWidget *parent = nullptr);

    void apply_language();
    void show_welcome(const WelcomeText &welcome);

signals:
    void logout_requested();

private:
    QFrame *user_pill_ = nullptr;
    QLabel *welcome_ = nullptr;
    QPushButton *logout_btn_ = nullptr;
};

} // namespace brewnest
