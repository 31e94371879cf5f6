#include "ui/shell/pos_window.h"

#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "ui/admin/admin_page.h"
#include "ui/theme/brand.h"
#include "ui/shell/login_page.h"
#include "ui/live_sales/owner_reports.h"
#include "ui/live_sales/sales_export_dialog.h"
#include "ui/billing/more_menu.h"
#include "ui/admin/pos_back_office.h"
#include "ui/billing/pos_billing.h"
#include "workflows/role_tabs.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>

#include <utility>

namespace brewnest {
namespace {

enum Tab { BILLING_TAB = 0, LIVE_SALES_TAB = 1, ADMIN_TAB = 2 };

} // namespace

PosWindow::PosWindow(LocalDB &db, QString receipts_dir, QWidget *parent)
    : QMainWindow(parent)
    , db_(db)
    , receipts_dir_(std::move(receipts_dir))
    , session_(db)
    , backups_(db)
{
    setWindowTitle(QStringLiteral("TilloWave POS"));
    setWindowIcon(app_icon());
    resize(1200, 760);
    setMinimumSize(1024, 660);

    billing_page_ = build_billing_page(frame_, this);
    billing_ = std::make_unique<PosBilling>(*this);

    login_page_ = new LoginPage(db_);
    connect(login_page_, &LoginPage::login_requested, this, &PosWindow::attempt_login);
    connect(login_page_, &LoginPage::exit_requested, qApp, &QCoreApplication::quit);
    reports_page_ = new OwnerReportsPage(nullptr, db_.clock());
    auto *admin_page = new AdminPage;
    admin_page_ = admin_page;
    back_office_ = std::make_unique<PosBackOffice>(*this, *admin_page);
    connect(admin_page, &AdminPage::back_up_requested, &backups_, &BackupScheduler::back_up_now);
    connect(&backups_, &BackupScheduler::finished, admin_page, &AdminPage::_update_overview);
    connect(&backups_, &BackupScheduler::status, this, &PosWindow::set_status);
    connect(reports_page_, &OwnerReportsPage::export_sales_requested, this, &PosWindow::export_sales);
    connect(admin_page, &AdminPage::export_sales_requested, this, &PosWindow::export_sales);

    tabs_ = new QTabWidget;
    tabs_->addTab(billing_page_, QStringLiteral("Billing"));
    tabs_->addTab(reports_page_, QStringLiteral("Live sales"));
    tabs_->addTab(admin_page_, QStringLiteral("Admin"));
    tabs_->setCornerWidget(build_tab_corner(frame_), Qt::TopRightCorner);
    connect(tabs_, &QTabWidget::currentChanged, this, &PosWindow::_on_pos_tab);
    connect(frame_.logout_btn, &QPushButton::clicked, this, &PosWindow::logout);

    stack_ = new QStackedWidget;
    stack_->addWidget(login_page_);
    stack_->addWidget(tabs_);
    setCentralWidget(stack_);

    setStatusBar(new QStatusBar);
    set_status(QStringLiteral("Login required"));

    apply_ui_language();
    apply_role_ui();

    connect(&sync_timer, &QTimer::timeout, this, &PosWindow::trigger_sync);
    connect(&pending_timer, &QTimer::timeout, this, &PosWindow::refresh_sync_badge);
    sync_timer.start(SYNC_INTERVAL_MS);
    pending_timer.start(PENDING_INTERVAL_MS);
    refresh_sync_badge();

    QTimer::singleShot(BOOTSTRAP_DELAY_MS, this, &PosWindow::bootstrap_session);
}

PosWindow::~PosWindow() = default;

void PosWindow::set_status(const QString &text)
{
    statusBar()->showMessage(text);
}

void PosWindow::apply_ui_language()
{
    set_lang("en");
    frame_.search->setPlaceholderText(brewnest::tr("pos.search"));
    _refresh_images_btn();
    frame_.more_btn->setToolTip(brewnest::tr("pos.more"));
    frame_.logout_btn->setText(brewnest::tr("pos.logout"));
    frame_.logout_btn->setToolTip(brewnest::tr("pos.logout_tooltip"));
    frame_.order_title->setText(brewnest::tr("pos.current_order"));
    frame_.clear_btn->setText(brewnest::tr("pos.clear"));
    frame_.clear_btn->setToolTip(brewnest::tr("pos.clear_tooltip"));
    frame_.pay_cash->setText(brewnest::tr("pos.cash"));
    frame_.pay_upi->setText(brewnest::tr("pos.upi"));
    frame_.pay_comp->setText(brewnest::tr("pos.comp"));
    frame_.pay_comp->setToolTip(brewnest::tr("pos.comp_tooltip"));
    frame_.payment_caption->setText(brewnest::tr("pos.payment"));
    frame_.total_caption->setText(brewnest::tr("pos.total"));

    _refresh_welcome_label();
    refresh_cart();
    refresh_sync_badge();
    reload_categories();
}

void PosWindow::_refresh_welcome_label()
{
    const WelcomeText welcome = welcome_text(db_, session_.role());
    frame_.welcome->setText(QString::fromStdString(welcome.text));
    frame_.welcome->setToolTip(QString::fromStdString(welcome.tooltip));
    frame_.user_pill->setVisible(!welcome.text.empty());
}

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

void PosWindow::apply_role_ui()
{
    const RoleTabs shown = tabs_for_role(session_.role());
    // Read before hiding: a hidden current tab hands the focus to its neighbour.
    const bool on_live_sales = tabs_->currentIndex() == LIVE_SALES_TAB;
    tabs_->setTabVisible(LIVE_SALES_TAB, shown.live_sales);
    tabs_->setTabVisible(ADMIN_TAB, shown.admin);
    back_office_->apply_role();
    bind_live_sales();
    if (!shown.admin || (!shown.live_sales && on_live_sales))
        tabs_->setCurrentIndex(BILLING_TAB);
    reload_items();
}

void PosWindow::bind_live_sales()
{
    if (is_owner()) {
        reports_page_->bind(session_.api(), session_.shop_id(), &db_);
    } else {
        // Without an owner signed in, the page's timer must not go on reading the summary
        // with the client of a session that has ended.
        reports_page_->bind(nullptr, std::string());
    }
}

void PosWindow::export_sales()
{
    if (!require_login() || !can_admin())
        return;
    SalesExportDialog dialog(
        db_.path(), QDate::fromString(QString::fromStdString(db_.biz_date_key()), Qt::ISODate), this);
    dialog.exec();
}

void PosWindow::_on_pos_tab(int index)
{
    if (index == LIVE_SALES_TAB && is_owner())
        reports_page_->refresh();
    if (index == ADMIN_TAB)
        back_office_->refresh_admin();
}

int PosWindow::pending_bill_count() const
{
    return session_.pending_bill_count();
}

void PosWindow::refresh_sync_badge()
{
    const int pending = pending_bill_count();
    billing_->more_menu().popup()->apply_labels(pending);
    frame_.more_btn->setToolTip(pending != 0
            ? brewnest::tr("pos.sync_data_pending", { { "count", QString::number(pending) } })
            : brewnest::tr("pos.more"));
}

} // namespace brewnest
