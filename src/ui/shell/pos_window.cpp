/*
 * Builds the till's main window and joins its parts through Qt signals. The constructor makes the
 * components, puts them into tabs and a login/workspace stack, wires the signals and then starts
 * the timers; each stage uses pointers set by an earlier one. The components are given the store
 * and the session and report back by signals, so it is here that a saved bill leads to a new badge
 * count, an upload and perhaps a message. The visible tabs follow the session's role only when
 * apply_role_ui() runs, so a change of role needs that call.
 */
#include "ui/shell/pos_window.h"

#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/menu_actions.h"
#include "ui/billing/cart_panel.h"
#include "ui/billing/hotkeys.h"
#include "ui/billing/item_grid.h"
#include "ui/billing/more_menu.h"
#include "ui/day/day_actions.h"
#include "ui/live_sales/owner_reports.h"
#include "ui/live_sales/sales_export_dialog.h"
#include "ui/message_boxes.h"
#include "ui/shell/login_page.h"
#include "ui/shell/tab_corner.h"
#include "ui/theme/brand.h"
#include "workflows/role_tabs.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <utility>

namespace brewnest {
namespace {

// Positions in tabs_, which must match the order of the addTab() calls in the constructor. Hiding
// a tab does not renumber the others: Admin stays 2 while Live sales is hidden.
enum Tab { BILLING_TAB = 0, LIVE_SALES_TAB = 1, ADMIN_TAB = 2 };

// The window's least height, unless the screen is lower.
constexpr int MIN_HEIGHT = 660;

} // namespace

PosWindow::PosWindow(LocalDB &db, QString receipts_dir, QWidget *parent)
    : QMainWindow(parent)
    , db_(db)
    , receipts_dir_(std::move(receipts_dir))
    , session_(db)
    , backups_(db)
    , sync_(db, session_, cart)
{
    hotkeys_ = new FavouriteHotkeys(db_, session_, this);
    setWindowTitle(QStringLiteral("TilloWave POS"));
    setWindowIcon(app_icon());
    resize(1200, 760);
    setMinimumSize(1024, MIN_HEIGHT);

    billing_page_ = _build_billing_page();

    login_page_ = new LoginPage(db_);
    connect(login_page_, &LoginPage::login_requested, this, &PosWindow::attempt_login);
    connect(login_page_, &LoginPage::exit_requested, qApp, &QCoreApplication::quit);
    reports_page_ = new OwnerReportsPage(nullptr, db_.clock());
    admin_page_ = new AdminPage;
    connect(admin_page_, &AdminPage::back_up_requested, &backups_, &BackupScheduler::back_up_now);
    connect(&backups_, &BackupScheduler::finished, admin_page_, &AdminPage::refresh_overview);
    connect(&backups_, &BackupScheduler::status, this, &PosWindow::set_status);
    connect(reports_page_, &OwnerReportsPage::export_sales_requested, this, &PosWindow::export_sales);
    connect(admin_page_, &AdminPage::export_sales_requested, this, &PosWindow::export_sales);

    tabs_ = new QTabWidget;
    tabs_->addTab(billing_page_, QStringLiteral("Billing"));
    tabs_->addTab(reports_page_, QStringLiteral("Live sales"));
    tabs_->addTab(admin_page_, QStringLiteral("Admin"));
    corner_ = new TabCorner;
    tabs_->setCornerWidget(corner_, Qt::TopRightCorner);
    // Connected only once the tabs are in: QTabWidget makes the first added tab current and emits
    // currentChanged, which would otherwise call _on_pos_tab() while the window is still being
    // built.
    connect(tabs_, &QTabWidget::currentChanged, this, &PosWindow::_on_pos_tab);
    connect(corner_, &TabCorner::logout_requested, this, &PosWindow::logout);

    stack_ = new QStackedWidget;
    // The first widget added to a QStackedWidget becomes its current one, so the window opens on
    // the login page.
    stack_->addWidget(login_page_);
    stack_->addWidget(tabs_);
    setCentralWidget(stack_);

    // Both calls need the components made above: the first connects the grid, the cart panel and
    // the hotkeys, the second hands the admin page and the grid to MenuActions.
    _wire_billing();
    _wire_back_office();

    setStatusBar(new QStatusBar);
    set_status(QStringLiteral("Login required"));

    apply_ui_language();
    apply_role_ui();

    connect(&sync_timer, &QTimer::timeout, &sync_, &BackgroundSync::trigger_sync);
    connect(&pending_timer, &QTimer::timeout, this, &PosWindow::refresh_sync_badge);
    sync_timer.start(SYNC_INTERVAL_MS);
    pending_timer.start(PENDING_INTERVAL_MS);
    // Fills the badge at once, as the first tick of pending_timer comes only after 3 seconds.
    refresh_sync_badge();

    // Runs from the event loop, after the constructor has returned. The window is the context
    // object, so the call is dropped if the window is destroyed within those 100 ms.
    QTimer::singleShot(BOOTSTRAP_DELAY_MS, this, &PosWindow::bootstrap_session);
}

// The data members are destroyed before QWidget's destructor deletes the child widgets, so a
// page's own destructor must not use the cart, the session or the sync object.
PosWindow::~PosWindow() = default;

// The grid is made before the menu button is added to its header. The page is returned without a
// parent, and addTab() takes it over.
QWidget *PosWindow::_build_billing_page()
{
    grid_ = new ItemGrid(db_, session_);
    more_menu_ = new MoreMenu;
    grid_->add_to_header(more_menu_);
    cart_panel_ = new CartPanel(cart, db_, session_, receipts_dir_.toStdString());

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("root"));
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // Stretch 1 against 0 gives spare width to the grid, while the cart panel keeps to its own
    // size.
    layout->addWidget(grid_, 1);
    layout->addWidget(cart_panel_, 0);
    return page;
}

void PosWindow::_wire_billing()
{
    // Shared by the grid and the favourite keys, so an item enters the order the same way from
    // either. The ids and names cross from Qt strings to std::string here.
    auto add = [this](const QString &id, const QString &name, const Decimal &price) {
        cart_panel_->add_to_cart(id.toStdString(), name.toStdString(), price);
    };
    connect(grid_, &ItemGrid::add_requested, cart_panel_, add);
    connect(hotkeys_, &FavouriteHotkeys::add_requested, cart_panel_, add);
    connect(hotkeys_, &FavouriteHotkeys::checkout_requested, cart_panel_, &CartPanel::checkout);
    connect(
        grid_, &ItemGrid::fav_hotkey_requested, hotkeys_, [this](const QString &id, const QString &request) {
            hotkeys_->set_favourite_hotkey(id.toStdString(), request);
        });
    connect(hotkeys_, &FavouriteHotkeys::favourites_changed, grid_, &ItemGrid::reload_items);

    // Slots run in the order they were connected: the badge and the upload are dealt with before
    // the third slot can put up its message box.
    connect(cart_panel_, &CartPanel::bill_saved, this, &PosWindow::refresh_sync_badge);
    connect(cart_panel_, &CartPanel::bill_saved, &sync_, &BackgroundSync::trigger_sync);
    connect(cart_panel_, &CartPanel::bill_saved, this, &PosWindow::_tell_if_counter_closed);
    connect(&sync_, &BackgroundSync::pending_changed, this, &PosWindow::refresh_sync_badge);

    day_actions_ = new DayActions(db_, session_, receipts_dir_.toStdString(), this);
    MoreMenuPopup *popup = more_menu_->popup();
    connect(popup, &MoreMenuPopup::sync_clicked, &sync_, &BackgroundSync::trigger_sync);
    connect(popup, &MoreMenuPopup::recent_clicked, day_actions_, [this] {
        day_actions_->open_void_bills();
        if (is_owner())
            _bind_live_sales();
    });
    connect(popup, &MoreMenuPopup::close_clicked, day_actions_, &DayActions::open_counter_close);
    connect(day_actions_, &DayActions::close_saved, &backups_, &BackupScheduler::back_up_now);
    connect(day_actions_, &DayActions::pending_changed, this, &PosWindow::refresh_sync_badge);
    connect(day_actions_, &DayActions::sync_requested, &sync_, &BackgroundSync::trigger_sync);

    // The lambda drops the result of require_login(): a component that emits login_required has
    // already stopped at its own check and only needs the login page shown.
    auto ask_login = [this] { require_login(); };
    connect(cart_panel_, &CartPanel::login_required, this, ask_login);
    connect(day_actions_, &DayActions::login_required, this, ask_login);
    connect(cart_panel_, &CartPanel::status_changed, this, &PosWindow::set_status);
    connect(hotkeys_, &FavouriteHotkeys::status_changed, this, &PosWindow::set_status);
    connect(&sync_, &BackgroundSync::status_changed, this, &PosWindow::set_status);
    connect(day_actions_, &DayActions::status_changed, this, &PosWindow::set_status);
    // The welcome text is built from the store as well, so it is read again together with the
    // categories and items.
    connect(&sync_, &BackgroundSync::menu_applied, this, [this] {
        _refresh_welcome_label();
        grid_->reload_categories();
        grid_->reload_items();
    });
    connect(&sync_, &BackgroundSync::session_refused, this, &PosWindow::_on_session_refused);
}

void PosWindow::_wire_back_office()
{
    menu_actions_ = new MenuActions(db_, session_, this);
    menu_actions_->take_requests_from(*admin_page_, *grid_);
    // Changed categories reload the category row and the items; changed items alone leave the
    // categories as they are.
    connect(menu_actions_, &MenuActions::categories_changed, grid_, [this] {
        grid_->reload_categories();
        grid_->reload_items();
    });
    connect(menu_actions_, &MenuActions::items_changed, grid_, &ItemGrid::reload_items);
    connect(menu_actions_, &MenuActions::login_required, this, [this] { require_login(); });
    connect(menu_actions_, &MenuActions::status_changed, this, &PosWindow::set_status);
}

// Without a timeout the text stays until the next message. The components share this one line, so
// the latest message replaces the one before.
void PosWindow::set_status(const QString &text)
{
    statusBar()->showMessage(text);
}

void PosWindow::apply_ui_language()
{
    // Comes first, because the calls below fetch their texts from the catalogue in the language
    // set here.
    set_lang("en");
    grid_->apply_language();
    // Qualified, since a plain tr() inside a QObject class means Qt's own translation function.
    more_menu_->setToolTip(brewnest::tr("pos.more"));
    corner_->apply_language();
    cart_panel_->apply_language();

    _refresh_welcome_label();
    cart_panel_->refresh_cart();
    refresh_sync_badge();
    grid_->reload_categories();
}

void PosWindow::_refresh_welcome_label()
{
    corner_->show_welcome(welcome_text(db_, session_.role()));
}

// This and the three queries after it ask the session on each call; the window keeps no copy of
// the user or role that could go stale.
std::string PosWindow::current_user() const
{
    return session_.current_user();
}

bool PosWindow::is_logged_in() const
{
    return session_.is_logged_in();
}

bool PosWindow::is_owner() const
{
    return session_.is_owner();
}

bool PosWindow::can_admin() const
{
    return session_.can_admin();
}

// Fits the window to the session's role: sets the visible tabs, gives the pages the current
// client, then leaves a tab the role may not stay on.
void PosWindow::apply_role_ui()
{
    const RoleTabs shown = tabs_for_role(session_.role());
    // Read before hiding: a hidden current tab hands the focus to its neighbour.
    const bool on_live_sales = tabs_->currentIndex() == LIVE_SALES_TAB;
    tabs_->setTabVisible(LIVE_SALES_TAB, shown.live_sales);
    tabs_->setTabVisible(ADMIN_TAB, shown.admin);
    if (can_admin()) {
        admin_page_->set_actor_role(session_.role());
        admin_page_->bind(session_.api(), session_.shop_id(), &db_);
    }
    _bind_live_sales();
    // A role without Admin starts on Billing. A role with Admin but no Live sales is moved only if
    // Live sales was open: from index 1 it goes to 0, from index 2 it stays. A role with both
    // keeps its tab.
    if (!shown.admin || (!shown.live_sales && on_live_sales))
        tabs_->setCurrentIndex(BILLING_TAB);
    grid_->reload_items();
}

void PosWindow::_bind_live_sales()
{
    if (is_owner()) {
        reports_page_->bind(session_.api(), session_.shop_id(), &db_);
    } else {
        // Without an owner signed in, the page's timer must not go on reading the summary
        // with the client of a session that has ended.
        reports_page_->bind(nullptr, std::string());
    }
}

// The order of the checks matters: without a session the login page appears, while a signed-in
// user without admin rights gets no dialog and no message.
void PosWindow::export_sales()
{
    if (!require_login() || !can_admin())
        return;
    // Takes the day from the store's business date, not from the computer's calendar. The key must
    // be an ISO date, or QDate comes out invalid.
    SalesExportDialog dialog(
        db_.path(), QDate::fromString(QString::fromStdString(db_.biz_date_key()), Qt::ISODate), this);
    dialog.exec();
}

// Reloads a page each time its tab is opened. The role is checked as well as the index, because
// the tab can also change while roles are being switched.
void PosWindow::_on_pos_tab(int index)
{
    if (index == LIVE_SALES_TAB && is_owner())
        reports_page_->refresh();
    if (index == ADMIN_TAB && can_admin())
        admin_page_->refresh();
}

int PosWindow::pending_bill_count() const
{
    return session_.pending_bill_count();
}

void PosWindow::refresh_sync_badge()
{
    more_menu_->show_pending(pending_bill_count());
}

// The date, cashier and closing time together identify one close. Closed at 18:00, a bill at 18:05
// brings the message and one at 18:10 does not; after a second close at 19:00 the text differs, so
// the next bill brings it again.
void PosWindow::_tell_if_counter_closed()
{
    const std::optional<CounterCloseRow> close = db_.get_counter_close(db_.biz_date_key(), current_user());
    if (!close)
        return;
    const std::string which = close->biz_date + '|' + close->cashier + '|' + close->closed_at;
    if (which == closed_counter_told_)
        return;
    // Stored before the box opens, so a further call while it is showing finds the close already
    // told of.
    closed_counter_told_ = which;
    show_box(this, QMessageBox::Information, QStringLiteral("Counter closed"),
        QStringLiteral("The counter is closed for today. This bill and the ones after it are not in that "
                       "close: close the counter again at the end of the shift."));
}

// Worked out again at each show, as the window may be on another screen. With 560 px available the
// minimum becomes 560; with 1040 it stays 660.
void PosWindow::showEvent(QShowEvent *event)
{
    // On a screen lower than that (a 1024 × 600 netbook) the window fits the screen and the
    // order list gives up the height, so the pay button and the status bar stay in sight.
    if (const QScreen *shown_on = screen())
        setMinimumHeight(std::min(MIN_HEIGHT, shown_on->availableGeometry().height()));
    QMainWindow::showEvent(event);
}

void PosWindow::keyPressEvent(QKeyEvent *event)
{
    // Both parts are needed: tabs_ keeps Billing as its current page even while the stack shows
    // the login page.
    const bool on_billing = stack_->currentWidget() == tabs_ && tabs_->currentWidget() == billing_page_;
    // Payment keys get the first chance, then the hotkeys, which are also asked off the Billing
    // tab and told so by the flag; what neither takes goes to Qt.
    if (on_billing && cart_panel_->take_payment_key(*event))
        return;
    if (!hotkeys_->key_press(event, on_billing))
        QMainWindow::keyPressEvent(event);
}

} // namespace brewnest
