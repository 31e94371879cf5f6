/*
 * Puts four panels in a stack behind a group of navigation buttons and keeps the overview's
 * figures in step with them. bind() supplies the service, shop and database, hands them to the
 * panels and calls refresh(), which reloads the panels and ends in refresh_overview(). Changes in
 * the staff and receipt panels come back as signals that also lead to refresh_overview(). The
 * menu, backup and export buttons do no work here and are passed on as signals of the page. The
 * navigation and the stack are laid out again when the page width crosses the breakpoint.
 */
#include "ui/admin/admin_page.h"

#include "core/clock.h"
#include "db/local_db.h"
#include "i18n/catalogue.h"
#include "ui/admin/admin_backup_card.h"
#include "ui/admin/admin_receipt_panel.h"
#include "ui/admin/admin_staff_panel.h"
#include "ui/admin/admin_widgets.h"
#include "ui/theme/design.h"
#include "ui/user_action.h"
#include "workflows/backups.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brewnest {

namespace {

const QString SUBTITLE = QStringLiteral("Manage your shop and TilloWave settings");
// Shown wherever a figure is empty or cannot be read.
const QString NONE_SHOWN = QStringLiteral("\u2014");

QString or_dash(const std::string &text)
{
    return text.empty() ? NONE_SHOWN : QString::fromStdString(text);
}

} // namespace

AdminPage::AdminPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("adminRoot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(16);
    const PageHeader header = page_header(QStringLiteral("Admin"), SUBTITLE);
    subtitle_ = header.subtitle;
    auto *head = new QHBoxLayout;
    head->addWidget(header.host, 1);
    QPushButton *export_sales = pointing_button(QStringLiteral("Export…"), "ghostBtn");
    export_sales->setToolTip(
        QStringLiteral("GST summary, bill register or item sales of a period, for the accountant"));
    connect(export_sales, &QPushButton::clicked, this, &AdminPage::export_sales_requested);
    head->addWidget(export_sales, 0, Qt::AlignTop);
    layout->addLayout(head);

    // Holds only the navigation and the stack, so _apply_nav_orientation() can empty it without
    // touching the header above.
    body_ = new QVBoxLayout;
    body_->setSpacing(16);
    layout->addLayout(body_, 1);

    nav_ = new QFrame;
    nav_->setObjectName(QStringLiteral("adminNav"));
    nav_group_ = new QButtonGroup(this);
    nav_group_->setExclusive(true);
    const QString names[] = { QStringLiteral("Overview"), QStringLiteral("Staff"), QStringLiteral("Menu"),
        QStringLiteral("Receipt") };
    // The id given to each button is also the index of its page in stack_, and _on_nav() relies on
    // that. A new page needs its name, the loop's limit and its addWidget() call below in the same
    // position.
    for (int id = 0; id < 4; ++id) {
        QPushButton *button = pointing_button(names[id], "adminNavBtn");
        button->setParent(nav_);
        button->setCheckable(true);
        nav_group_->addButton(button, id);
    }
    // Checking a button in code does not emit idClicked; the stack starts on page 0 by itself, so
    // the two agree.
    nav_group_->button(0)->setChecked(true);
    connect(nav_group_, &QButtonGroup::idClicked, this, &AdminPage::_on_nav);

    staff_ = new AdminStaffPanel;
    receipt_ = new AdminReceiptPanel;
    stack_ = new QStackedWidget;
    // Same order as the names above: 0 overview, 1 staff, 2 menu, 3 receipt.
    stack_->addWidget(plain_scroll(_overview_panel()));
    stack_->addWidget(plain_scroll(staff_));
    stack_->addWidget(plain_scroll(_menu_panel()));
    stack_->addWidget(plain_scroll(receipt_));

    // Connected only after _overview_panel() has run, because refresh_overview() writes to the
    // labels made there.
    connect(staff_, &AdminStaffPanel::staff_changed, this, &AdminPage::refresh_overview);
    connect(receipt_, &AdminReceiptPanel::template_changed, this, &AdminPage::refresh_overview);
    connect(receipt_, &AdminReceiptPanel::receipt_saved, this, &AdminPage::refresh_overview);

    // Built as a column once; the first resize below the breakpoint turns it into a bar.
    nav_vertical_ = false;
    // _apply_nav_orientation() returns early when the flag already matches its argument. With the
    // flag set to the opposite first, this call does the first layout; otherwise the navigation
    // and the stack would not be placed at all.
    _apply_nav_orientation(true);
    refresh_overview();
}

QWidget *AdminPage::_overview_panel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    SectionCard card = section_card(QStringLiteral("Shop overview"));
    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Adds one caption and value pair and returns the value label, which the caller keeps for
    // refresh_overview() to fill.
    auto row = [form](const QString &caption) {
        auto *label = new QLabel(caption);
        label->setObjectName(QStringLiteral("kvLabel"));
        auto *value = new QLabel(NONE_SHOWN);
        value->setObjectName(QStringLiteral("kvValue"));
        // Shop names and other stored text are shown literally; with the default format, text that
        // looks like markup would be rendered as rich text.
        value->setTextFormat(Qt::PlainText);
        form->addRow(label, value);
        return value;
    };
    shop_name_ = row(QStringLiteral("Shop name"));
    shop_id_value_ = row(QStringLiteral("Shop ID"));
    staff_count_ = row(QStringLiteral("Staff"));
    menu_items_ = row(QStringLiteral("Menu items"));
    receipt_template_ = row(QStringLiteral("Receipt template"));
    last_backup_ = row(QStringLiteral("Last backup"));
    card.layout->addLayout(form);
    layout->addWidget(card.card);
    backup_ = new AdminBackupCard;
    connect(backup_, &AdminBackupCard::back_up_requested, this, &AdminPage::back_up_requested);
    layout->addWidget(backup_);
    layout->addStretch(1);
    return panel;
}

// Builds the menu tab. The buttons are wired straight to the page's signals, so there is no state
// to refresh and no pointer to keep.
QWidget *AdminPage::_menu_panel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    SectionCard manage = section_card(QStringLiteral("Manage menu"),
        QStringLiteral("Add or edit items one at a time from the menu dialog."));
    auto *add = pointing_button(QStringLiteral("+ Add menu item"), "adminPrimary");
    manage.layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(manage.card);

    SectionCard excel = section_card(QStringLiteral("Excel import / export"),
        QStringLiteral(
            "Download a template, export the current menu, or import an edited sheet. Photos: put "
            "files in an images folder and type the file name in the Photo column (e.g. 1.jpg). Do "
            "not paste pictures into Excel cells."));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *download = pointing_button(QStringLiteral("Download template"), "ghostBtn");
    auto *export_menu = pointing_button(QStringLiteral("Export current menu"), "ghostBtn");
    auto *import_menu = pointing_button(QStringLiteral("Import Excel"), "adminPrimary");
    buttons->addWidget(download);
    buttons->addWidget(export_menu);
    buttons->addWidget(import_menu);
    buttons->addStretch(1);
    excel.layout->addLayout(buttons);
    layout->addWidget(excel.card);
    layout->addStretch(1);

    connect(add, &QPushButton::clicked, this, &AdminPage::add_item_requested);
    connect(download, &QPushButton::clicked, this, &AdminPage::download_template_requested);
    connect(export_menu, &QPushButton::clicked, this, &AdminPage::export_menu_requested);
    connect(import_menu, &QPushButton::clicked, this, &AdminPage::import_menu_requested);
    return panel;
}

void AdminPage::set_actor_role(const std::string &role)
{
    staff_->set_actor_role(role);
}

// The panels get the new context before refresh() runs, since their reload() works from what was
// stored here. The database is not owned and has to stay alive while it is bound.
void AdminPage::bind(std::shared_ptr<ApiClient> api, const std::string &shop_id, LocalDB *db)
{
    // Compared before the members are overwritten. The service is compared by pointer, so a new
    // client object for the same shop also forces a refresh.
    const bool changed = api != api_ || shop_id != shop_id_ || db != db_;
    api_ = std::move(api);
    shop_id_ = shop_id;
    db_ = db;
    run_user_action(this, QStringLiteral("Admin"), [this] {
        staff_->set_context(api_, shop_id_, db_ != nullptr ? db_->get_setting(SETTING_USERNAME, "") : "");
    });
    receipt_->set_context(api_, shop_id_, db_);
    refresh(changed);
}

// Uses the database's own clock when there is one. Two clocks need not share a starting point, but
// a change of database forces the refresh in bind(), which skips the comparison and notes a time
// from the new clock.
std::int64_t AdminPage::_monotonic_ms() const
{
    return (db_ != nullptr ? db_->clock() : system_clock()).monotonic_ms();
}

void AdminPage::refresh(bool force)
{
    const std::int64_t now = _monotonic_ms();
    // With the last refresh at 10000 ms, a call at 39999 is dropped (29999 is below 30000) and one
    // at 40000 goes through. The first call goes through because no time has been noted yet.
    if (!force && last_refresh_ms_ && now - *last_refresh_ms_ < REFRESH_GAP_MS)
        return;
    // Noted first: a store that fails is reported once, not again on every tab switch.
    last_refresh_ms_ = now;
    // The overview comes last because it takes the staff count and the template name from the
    // panels reloaded before it. An exception in one step skips the steps after it.
    run_user_action(this, QStringLiteral("Admin"), [this] {
        apply_language();
        staff_->reload();
        receipt_->reload();
        backup_->load(db_);
        refresh_overview();
    });
}

void AdminPage::apply_language()
{
    staff_->apply_language();
    subtitle_->setText(SUBTITLE);
}

void AdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _apply_nav_orientation(event->size().width() >= NAV_BREAKPOINT);
}

void AdminPage::_apply_nav_orientation(bool vertical)
{
    // Resizing sends many events, and the layouts are rebuilt only when the width passes the
    // breakpoint.
    if (vertical == nav_vertical_)
        return;
    nav_vertical_ = vertical;

    // Emptying the body and the frame leaves the widgets with their parents.
    while (QLayoutItem *item = body_->takeAt(0))
        delete item;
    // A widget takes only one layout at a time, so the old one has to be gone before a new one is
    // installed on nav_. On the first run there is none, and deleting a null pointer does nothing.
    delete nav_->layout();

    QBoxLayout *buttons = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(nav_))
                                   : static_cast<QBoxLayout *>(new QHBoxLayout(nav_));
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->setSpacing(4);
    // The group returns its buttons in the order they were added, so they keep their sequence in
    // both orientations.
    for (QAbstractButton *button : nav_group_->buttons())
        buttons->addWidget(button);
    buttons->addStretch(1);

    // Each branch sets both the minimum and the maximum size, which lifts the limits the other one
    // left: the column is 200 wide with free height, the bar 52 high with free width.
    if (vertical) {
        nav_->setMinimumSize(200, 0);
        nav_->setMaximumSize(200, QWIDGETSIZE_MAX);
        nav_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(nav_);
        row->addWidget(stack_, 1);
        body_->addLayout(row, 1);
    } else {
        nav_->setMinimumSize(0, 52);
        nav_->setMaximumSize(QWIDGETSIZE_MAX, 52);
        nav_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        body_->addWidget(nav_);
        body_->addWidget(stack_, 1);
    }
}

void AdminPage::_on_nav(int index)
{
    stack_->setCurrentIndex(index);
}

void AdminPage::refresh_overview()
{
    // Run from signals as well as refreshes: a store that cannot be read shows as unknown and the
    // page stays usable.
    const auto from_store = [this](const auto &read) {
        if (db_ == nullptr)
            return NONE_SHOWN;
        // Each figure is read on its own, so one failed read shows a dash and leaves the others in
        // place.
        try {
            return read(*db_);
        } catch (const std::exception &) {
            return NONE_SHOWN;
        }
    };
    shop_name_->setText(
        from_store([](LocalDB &db) { return or_dash(db.get_setting(SETTING_SHOP_NAME, "")); }));
    shop_id_value_->setText(or_dash(shop_id_));
    // Counted by the staff panel and not read from the store, so it is as fresh as that panel's
    // last load.
    staff_count_->setText(
        brewnest::tr("staff.count", { { "count", QString::number(staff_->active_count()) } }));
    menu_items_->setText(from_store([](LocalDB &db) { return QString::number(db.list_items().size()); }));
    // The template chosen in the receipt panel's drop-down, which may not be saved yet.
    const QString shown = receipt_->template_text();
    receipt_template_->setText(shown.isEmpty() ? NONE_SHOWN : shown);
    last_backup_->setText(from_store([](LocalDB &db) {
        const auto last = last_backup(db);
        return last ? QString::fromStdString(last_backup_text(*last)) : NONE_SHOWN;
    }));
}

} // namespace brewnest
