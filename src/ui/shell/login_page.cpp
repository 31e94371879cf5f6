/*
 * Collects the sign-in form, sends it out as a signal, and keeps the shop list in step with the
 * typed user name. Typing restarts a timer; its timeout, or leaving the field, starts a lookup
 * whose answer either fills the combo or locks it to the shop read from the settings. A hidden
 * address field feeds both the lookup and the submitted values. Submitting passes a completeness
 * check first, and the busy state is left to the page's user.
 */
#include "ui/shell/login_page.h"

#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "services/api_client.h"
#include "ui/theme/brand.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>

namespace brewnest {
namespace {

constexpr int LOOKUP_DEBOUNCE_MS = 450;
constexpr int PREFILL_LOOKUP_MS = 200;
constexpr int MIN_PHONE_LENGTH = 6;
const QString SHOP_SEPARATOR = QString::fromUtf8(SHOP_ENTRY_SEPARATOR);

// Reads a field as text whatever its JSON type: a string comes back without quotes, a number such
// as 12 as "12", and a missing or null field as an empty string.
QString json_text(const nlohmann::ordered_json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return {};
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

} // namespace

LoginPage::LoginPage(LocalDB &db, QWidget *parent)
    : QWidget(parent)
    , db_(db)
{
    setObjectName(QStringLiteral("root"));
    set_lang("en");

    // Never shown and in no layout, so it needs the page as its parent from the start; the other
    // widgets get theirs when the layouts take them in.
    api_url_ = new QLineEdit(this);
    api_url_->setObjectName(QStringLiteral("loginApiUrl"));
    api_url_->hide();
    api_url_->setText(QString::fromStdString(login_form_api_url(db_.get_setting(SETTING_API_URL, ""))));

    username_ = new QLineEdit;
    username_->setObjectName(QStringLiteral("loginUsername"));
    const QString stored_user = QString::fromStdString(db_.get_setting(SETTING_USERNAME, ""));
    // A stored name of "cashier" is not offered again; the field then starts empty and no prefill
    // lookup is scheduled.
    if (stored_user != QLatin1String("cashier"))
        username_->setText(stored_user);
    saved_shop_ = QString::fromStdString(db_.get_setting(SETTING_SHOP_ID, ""));

    shop_combo_ = new QComboBox;
    shop_combo_->setObjectName(QStringLiteral("loginShop"));
    shop_combo_->setEditable(false);
    shop_combo_->setInsertPolicy(QComboBox::NoInsert);

    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("loginPassword"));
    password_->setEchoMode(QLineEdit::Password);

    // Among the page's children, found by name like its widgets.
    lookup_timer_.setParent(this);
    // The timer is a member, so it is destroyed before the QWidget base deletes its children and
    // leaves the child list by itself; the parent link causes no second delete.
    lookup_timer_.setObjectName(QStringLiteral("shopLookup"));
    lookup_timer_.setSingleShot(true);

    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("loginError"));
    error_->setTextFormat(Qt::PlainText); // messages come from the service
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    error_->hide();

    login_btn_ = new QPushButton;
    login_btn_->setObjectName(QStringLiteral("payBtn"));
    exit_btn_ = new QPushButton;
    exit_btn_->setObjectName(QStringLiteral("ghostBtn"));

    shop_hint_ = new QLabel;
    shop_hint_->setWordWrap(true);
    shop_hint_->setStyleSheet(QStringLiteral("color: #78716c; font-size: 12px;"));

    username_label_ = new QLabel;
    shop_label_ = new QLabel;
    password_label_ = new QLabel;

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMinimumWidth(640);
    card->setMaximumWidth(820);
    auto *card_layout = new QVBoxLayout(card);
    card_layout->setSpacing(14);
    card_layout->setContentsMargins(40, 32, 40, 32);
    card_layout->addWidget(_logo_label(72));
    card_layout->addWidget(_brand_wordmark(28, true));
    card_layout->addSpacing(8);

    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->addRow(username_label_, username_);
    form->addRow(shop_label_, shop_combo_);
    // The empty label fills the caption column, which puts the hint directly under the shop box.
    form->addRow(new QLabel, shop_hint_);
    form->addRow(password_label_, password_);
    card_layout->addLayout(form);
    card_layout->addWidget(error_);
    card_layout->addWidget(login_btn_);
    card_layout->addWidget(exit_btn_);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(48, 32, 48, 32);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 1);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // Each change restarts the single-shot timer, so a ten-digit number typed with gaps under 450
    // ms causes one lookup, 450 ms after the last digit.
    connect(username_, &QLineEdit::textChanged, this, [this] { lookup_timer_.start(LOOKUP_DEBOUNCE_MS); });
    connect(username_, &QLineEdit::editingFinished, this, &LoginPage::_lookup_shops);
    connect(&lookup_timer_, &QTimer::timeout, this, &LoginPage::_lookup_shops);
    connect(password_, &QLineEdit::returnPressed, this, &LoginPage::_submit);
    connect(login_btn_, &QPushButton::clicked, this, &LoginPage::_submit);
    connect(exit_btn_, &QPushButton::clicked, this, &LoginPage::exit_requested);

    // Needs saved_shop_, read above: the box shows the saved shop until a lookup brings a list.
    _lock_shop_combo();
    apply_language();
    // The stored name was set before textChanged was connected, so it did not start the timer. The
    // delay also lets the constructor return before the request is made.
    if (!username_->text().isEmpty())
        QTimer::singleShot(PREFILL_LOOKUP_MS, this, &LoginPage::_lookup_shops);
}

void LoginPage::keyPressEvent(QKeyEvent *event)
{
    // The password field's Enter signs in and is then passed up as unhandled; kept from the
    // window, it would reach the Billing tab that the login just opened and run checkout.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sets all translated texts in one place, so calling it again after a language change refreshes
// the page without rebuilding it. It also puts the login button back to its idle text.
void LoginPage::apply_language()
{
    username_->setPlaceholderText(brewnest::tr("login.username_ph"));
    password_->setPlaceholderText(brewnest::tr("login.password_ph"));
    username_label_->setText(brewnest::tr("login.username"));
    shop_label_->setText(brewnest::tr("login.shop_id"));
    password_label_->setText(brewnest::tr("login.password"));
    shop_hint_->setText(brewnest::tr("login.shop_hint"));
    login_btn_->setText(brewnest::tr("login.button"));
    exit_btn_->setText(brewnest::tr("login.exit"));
}

LoginValues LoginPage::values() const
{
    // The item data holds the bare shop id, while the visible text may also carry the separator
    // and the name. The text is used only when the current entry has no data.
    QString shop = shop_combo_->currentData().toString();
    if (shop.isEmpty())
        shop = shop_combo_->currentText();
    return login_values(api_url_->text().toStdString(), shop.toStdString(), username_->text().toStdString(),
        password_->text().toStdString());
}

// Changes only the login button, so each call with true needs a later call with false to make the
// button usable again.
void LoginPage::set_busy(bool busy)
{
    login_btn_->setEnabled(!busy);
    login_btn_->setText(brewnest::tr(busy ? "login.signing_in" : "login.button"));
}

void LoginPage::show_error(const QString &message)
{
    error_->setText(message);
    error_->show();
}

void LoginPage::clear_error()
{
    error_->clear();
    error_->hide();
}

void LoginPage::focus_password()
{
    password_->clear();
    password_->setFocus();
}

// Choosing between lookup and lock here follows the same length limit as _lookup_shops(). With a
// long enough name the list is fetched again and the re-read shop is preselected if it is in it.
void LoginPage::refresh_saved_shop()
{
    saved_shop_ = QString::fromStdString(db_.get_setting(SETTING_SHOP_ID, ""));
    if (username_->text().trimmed().size() >= MIN_PHONE_LENGTH)
        _lookup_shops();
    else
        _lock_shop_combo();
}

void LoginPage::_submit()
{
    // An error from an earlier attempt must not stay on screen beside a new one.
    clear_error();
    const LoginValues form = values();
    if (!login_values_complete(form)) {
        show_error(brewnest::tr("login.need_all"));
        return;
    }
    emit login_requested(form);
}

// Fallback for a short name, a failed request or an empty answer. The box is disabled but keeps
// the saved shop as its current entry, so values() still returns it and signing in does not depend
// on the lookup. With no saved shop the box is left empty.
void LoginPage::_lock_shop_combo()
{
    shop_combo_->setEnabled(false);
    // Clearing and refilling would otherwise emit index changes for the half-built list.
    const QSignalBlocker blocker(shop_combo_);
    shop_combo_->clear();
    if (!saved_shop_.isEmpty()) {
        shop_combo_->addItem(saved_shop_, saved_shop_);
        shop_combo_->setCurrentIndex(0);
    }
}

// Runs the request directly in the calling thread and uses its answer on return, so the page does
// not respond until it ends. Each early exit locks the combo, which keeps shops listed for a
// previous number from staying selectable.
void LoginPage::_lookup_shops()
{
    lookup_timer_.stop(); // leaving the field looks up at once; no second request behind it
    const QString phone = username_->text().trimmed();
    if (phone.size() < MIN_PHONE_LENGTH) {
        _lock_shop_combo();
        return;
    }
    nlohmann::ordered_json shops;
    try {
        const ApiClient lookup(api_url_or_default(api_url_->text().trimmed().toStdString()), std::nullopt,
            db_.get_setting(SETTING_API_CA_BUNDLE, ""));
        shops = lookup.shops_by_phone(phone.toStdString());
    } catch (const std::exception &) {
        // A failed lookup is not shown as an error; the user can still sign in to the saved shop.
        _lock_shop_combo();
        return;
    }
    if (!shops.is_array() || shops.empty()) {
        _lock_shop_combo();
        return;
    }

    shop_combo_->setEnabled(true);
    const QSignalBlocker blocker(shop_combo_);
    shop_combo_->clear();
    for (const auto &shop : shops) {
        if (!shop.is_object())
            continue;
        const QString sid = json_text(shop, "shop_id");
        QString name = json_text(shop, "name");
        // An entry with shop_id 7 and no name is listed with "7" on both sides of the separator,
        // and its data is "7".
        if (name.isEmpty())
            name = sid;
        shop_combo_->addItem(sid + SHOP_SEPARATOR + name, sid);
    }
    // findData gives -1 when the saved shop is not among this user's shops; the first entry is
    // then selected.
    const int saved = shop_combo_->findData(saved_shop_);
    shop_combo_->setCurrentIndex(saved >= 0 ? saved : 0);
}

} // namespace brewnest
