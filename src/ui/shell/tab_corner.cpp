/*
 * Lays out the user pill and the logout button, both without text at first. apply_language()
 * labels the button and show_welcome() fills the pill, so both calls are needed before the corner
 * reads properly. It knows nothing of the session: a click only goes out as logout_requested.
 */
#include "ui/shell/tab_corner.h"

#include "i18n/catalogue.h"
#include "ui/plain_text.h"
#include "ui/theme/brand.h"
#include "ui/theme/theme_lumo.h"
#include "workflows/session.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace brewnest {

TabCorner::TabCorner(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(8);

    user_pill_ = new QFrame;
    user_pill_->setObjectName(QStringLiteral("userPill"));
    auto *pill = new QHBoxLayout(user_pill_);
    pill->setContentsMargins(10, 4, 12, 4);
    pill->setSpacing(6);
    auto *glyph = new QLabel;
    glyph->setObjectName(QStringLiteral("welcome"));
    glyph->setPixmap(_user_icon(QLatin1String(PRIMARY), 16));
    welcome_ = new QLabel;
    welcome_->setObjectName(QStringLiteral("welcome"));
    welcome_->setTextFormat(Qt::PlainText); // the shop name comes from the service
    // The pill is as wide as its text up to 320 px, so a long shop name cannot crowd out the tabs,
    // and it may shrink below that.
    welcome_->setMinimumWidth(0);
    welcome_->setMaximumWidth(320);
    welcome_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    pill->addWidget(glyph);
    pill->addWidget(welcome_);

    logout_btn_ = new QPushButton;
    logout_btn_->setObjectName(QStringLiteral("ghostBtn"));
    logout_btn_->setCursor(Qt::PointingHandCursor);
    connect(logout_btn_, &QPushButton::clicked, this, &TabCorner::logout_requested);

    row->addWidget(user_pill_, 0, Qt::AlignVCenter);
    row->addWidget(logout_btn_, 0, Qt::AlignVCenter);
}

void TabCorner::apply_language()
{
    logout_btn_->setText(brewnest::tr("pos.logout"));
    logout_btn_->setToolTip(brewnest::tr("pos.logout_tooltip"));
}

void TabCorner::show_welcome(const WelcomeText &welcome)
{
    welcome_->setText(QString::fromStdString(welcome.text));
    // Tooltips have no text format setting and Qt guesses rich text from the content, hence
    // plain_tooltip().
    welcome_->setToolTip(plain_tooltip(QString::fromStdString(welcome.tooltip)));
    // Hides the glyph along with the empty text.
    user_pill_->setVisible(!welcome.text.empty());
}

} // namespace brewnest
