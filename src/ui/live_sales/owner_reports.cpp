/*
 * Shows a shop's sales for a chosen period and keeps them current. `bind`, the timer and the pills
 * all lead to `refresh`, which has `_request` fetch a summary on a worker thread; `_on_answer`
 * then takes it on the GUI thread and `_show_summary` fills the cards. One request runs at a time,
 * and a wish that comes meanwhile is kept in `ask_again_`. `wanted_period_` is the period asked
 * for last and `period_` the one whose figures are on screen, so the two differ while an answer is
 * awaited. `context_` marks which client, shop and database a request belongs to.
 */
#include "ui/live_sales/owner_reports.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "ui/admin/admin_widgets.h"
#include "ui/theme/design.h"
#include "ui/theme/theme_lumo.h"
#include "ui/user_action.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

// `key` is the value sent to the service and kept in `period_`. `pill` is the button's text and
// also how `_check_pill` finds the button, so the pill texts must differ from each other.
struct Period {
    const char *key;
    const char *pill;
    const char *heading;
};

constexpr Period PERIODS[] = {
    { "today", "Today", "TODAY'S SALES" },
    { "yesterday", "Yesterday", "YESTERDAY'S SALES" },
    { "week", "This week", "THIS WEEK'S SALES" },
};

// An unknown key gives the first entry, today, so callers can use the result without a check.
const Period &period_of(const std::string &key)
{
    for (const Period &period : PERIODS)
        if (key == period.key)
            return period;
    return PERIODS[0];
}

QLabel *named_label(const QString &text, const char *object_name)
{
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(object_name));
    // Item names, reasons and the shop line come from the service or the menu.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QVBoxLayout *rows_layout()
{
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    return rows;
}

// The row has no parent when it is made; it belongs to the page only once the caller adds it to a
// layout there.
struct LineRow {
    QWidget *row;
    QHBoxLayout *layout;
};

LineRow line_row()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    return { row, layout };
}

QString dark_accent()
{
    return QStringLiteral("color: %1;").arg(QLatin1String(PRIMARY_DARK));
}

// One line of the sales chart, for an hour, a day or a month alike.
struct Bar {
    QString label;
    double total;
};

} // namespace

OwnerReportsPage::OwnerReportsPage(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , clock_(clock)
{
    setObjectName(QStringLiteral("reportsRoot"));
    _build();
    // The timer runs from the start, but its calls to `refresh` do nothing until `bind` has given
    // a client with a token and a shop.
    timer_.setInterval(REFRESH_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(false); });
    timer_.start();
}

// Waits for a request still under way, so the thread is over before the page's members go. Closing
// the page can therefore take as long as that request does.
OwnerReportsPage::~OwnerReportsPage()
{
    if (fetch_)
        fetch_->wait();
}

// Creates every label and row layout that the fill methods write to later, so it has to run before
// the first summary can arrive. Until then the cards show zero amounts and the texts for a day
// without bills.
void OwnerReportsPage::_build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(16, 12, 16, 12);
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("reportsRoot"));
    auto *inner = new QVBoxLayout(host);
    inner->setSpacing(16);
    inner->setContentsMargins(4, 4, 4, 16);
    page->addWidget(plain_scroll(host));

    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    const PageHeader header = page_header(QStringLiteral("Live sales"));
    subtitle_ = header.subtitle;
    subtitle_->setTextFormat(Qt::PlainText);
    head->addWidget(header.host, 1);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (const Period &period : PERIODS) {
        auto *pill = new QPushButton(QLatin1String(period.pill));
        pill->setObjectName(QStringLiteral("catPill"));
        pill->setCheckable(true);
        pill->setCursor(Qt::PointingHandCursor);
        // The theme's 18 px radius rounds only a pill at least twice as high.
        pill->setMinimumHeight(36);
        pill->setChecked(period.key == period_);
        const std::string key = period.key;
        // `clicked` comes from the user only; the `setChecked` calls in `_check_pill` do not raise
        // it, so correcting the pills cannot start another request.
        connect(pill, &QPushButton::clicked, this, [this, key] { _set_period(key); });
        pills->addWidget(pill);
        pills_.push_back(pill);
    }
    head->addLayout(pills);
    QPushButton *export_sales = pointing_button(QStringLiteral("Export…"), "ghostBtn");
    export_sales->setMinimumHeight(36);
    // The page only passes the wish on; the export itself is up to whoever is connected to the
    // signal.
    connect(export_sales, &QPushButton::clicked, this, &OwnerReportsPage::export_sales_requested);
    head->addWidget(export_sales);
    inner->addLayout(head);

    // At the top, where a failed refresh is seen without scrolling.
    error_ = named_label(QString(), "emptyState");
    error_->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    error_->setWordWrap(true);
    error_->hide();
    inner->addWidget(error_);

    const SectionCard hero = section_card(QString(), QString(), QStringLiteral("heroMetric"));
    hero_heading_ = named_label(_period_heading(), "metricLabel");
    hero_total_ = named_label(QStringLiteral("₹0.00"), "heroTotal");
    hero_meta_ = named_label(QStringLiteral("No bills yet today"), "pageSub");
    hero.layout->addWidget(hero_heading_);
    hero.layout->addWidget(hero_total_);
    hero.layout->addWidget(hero_meta_);
    inner->addWidget(hero.card);

    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(12);
    cash_ = new QLabel(QStringLiteral("₹0.00"));
    upi_ = new QLabel(QStringLiteral("₹0.00"));
    complimentary_ = new QLabel(QStringLiteral("₹0.00"));
    metrics->addWidget(metric_card(QStringLiteral("Cash"), cash_), 1);
    metrics->addWidget(metric_card(QStringLiteral("UPI"), upi_), 1);
    metrics->addWidget(metric_card(QStringLiteral("Complimentary"), complimentary_), 1);
    inner->addLayout(metrics);

    // Shown only for a shop with more than one counter.
    const SectionCard counters = section_card(QStringLiteral("Counters"));
    counters_card_ = counters.card;
    counter_rows_ = rows_layout();
    counters.layout->addLayout(counter_rows_);
    counters_card_->hide();
    inner->addWidget(counters_card_);

    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    const SectionCard close = section_card(QStringLiteral("Day close"));
    close_status_ = named_label(QStringLiteral("Counter not closed yet"), "statusWarn");
    close.layout->addWidget(close_status_);
    close_rows_ = rows_layout();
    close.layout->addLayout(close_rows_);
    close.layout->addStretch(1);
    const SectionCard chart = section_card();
    chart_title_ = named_label(QStringLiteral("Sales by hour"), "sectionTitle");
    chart.layout->addWidget(chart_title_);
    chart_rows_ = rows_layout();
    chart.layout->addLayout(chart_rows_);
    chart.layout->addStretch(1);
    pair->addWidget(close.card, 1);
    pair->addWidget(chart.card, 1);
    inner->addLayout(pair);

    const SectionCard items = section_card();
    items_title_ = named_label(QStringLiteral("Items sold · Today"), "sectionTitle");
    items.layout->addWidget(items_title_);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 4);
    auto *item_head = named_label(QStringLiteral("Item"), "metricLabel");
    auto *qty_head = named_label(QStringLiteral("Qty"), "metricLabel");
    // This width and the 90 px of the amount heading are repeated for the cells in `_fill_items`;
    // change them together or the columns no longer line up.
    qty_head->setFixedWidth(70);
    qty_head->setAlignment(Qt::AlignCenter);
    auto *amount_head = named_label(QStringLiteral("Amount"), "metricLabel");
    amount_head->setFixedWidth(90);
    amount_head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    columns->addWidget(item_head, 1);
    columns->addWidget(qty_head);
    columns->addWidget(amount_head);
    items.layout->addLayout(columns);
    item_rows_ = rows_layout();
    items.layout->addLayout(item_rows_);
    inner->addWidget(items.card);

    const SectionCard voids = section_card();
    voids.layout->addWidget(named_label(QStringLiteral("Voids"), "sectionTitle"));
    voids_summary_ = named_label(QStringLiteral("0 Bills · ₹0.00"), "metricValue");
    voids_summary_->setStyleSheet(QStringLiteral("font-size: 16px;"));
    voids.layout->addWidget(voids_summary_);
    void_rows_ = rows_layout();
    voids.layout->addLayout(void_rows_);
    inner->addWidget(voids.card);

    inner->addStretch(1);
}

QString OwnerReportsPage::_period_heading() const
{
    return QLatin1String(period_of(period_).heading);
}

// A null `db` keeps the database bound before. Binding the same things again causes only an
// ordinary refresh, which the minimum gap may skip, while a change forces one.
void OwnerReportsPage::bind(std::shared_ptr<ApiClient> api, const std::string &shop_id, LocalDB *db)
{
    // Compared before the members are overwritten, as the old values are needed here.
    const bool changed = api != api_ || shop_id != shop_id_ || (db != nullptr && db != db_);
    api_ = std::move(api);
    shop_id_ = shop_id;
    if (db != nullptr)
        db_ = db;
    // Must rise before `refresh`, because `_request` copies the number into its answer. An answer
    // still on its way carries the old number and is dropped when it arrives.
    if (changed)
        ++context_;
    refresh(changed);
}

// Sets every pill, not just the new one. A checkable button toggles itself when clicked, so a
// click on the active pill would otherwise leave it unchecked.
void OwnerReportsPage::_check_pill(const std::string &period)
{
    const QString pill = QLatin1String(period_of(period).pill);
    for (QPushButton *button : pills_)
        button->setChecked(button->text() == pill);
}

// Changes only the wanted period and its pill. `period_` waits for the answer, so that the heading
// on screen keeps matching the figures below it.
void OwnerReportsPage::_set_period(const std::string &period)
{
    wanted_period_ = period_of(period).key;
    _check_pill(wanted_period_);
    refresh(true);
}

// Does nothing without a client, a token or a shop. An unforced call is also skipped when the
// request behind the last good answer began less than the minimum gap ago; a failed request does
// not set that time, so it holds nothing back.
void OwnerReportsPage::refresh(bool force)
{
    if (!api_ || !api_->has_token() || shop_id_.empty())
        return;
    const std::int64_t now = clock_.monotonic_ms();
    if (!force && last_refresh_ms_ && now - *last_refresh_ms_ < MIN_REFRESH_GAP_MS)
        return;
    _request();
}

void OwnerReportsPage::_request()
{
    // The running request is not cancelled. `_on_answer` looks at the flag and asks again if the
    // answer turns out to be for something no longer wanted.
    if (requesting()) {
        ask_again_ = true;
        return;
    }
    if (fetch_)
        fetch_->wait(); // its `finished` came; the thread is past its last line
    // Shared by the worker and the slot below. The worker writes to it only before the thread
    // finishes and the page reads it only afterwards, so it needs no lock.
    auto answer = std::make_shared<Answer>();
    answer->context = context_;
    answer->period = wanted_period_;
    answer->asked_ms = clock_.monotonic_ms();
    // The thread keeps the client and shop of the moment, whatever is bound while it runs.
    fetch_.reset(QThread::create([api = api_, shop_id = shop_id_, answer] {
        // An exception must not leave the thread's function, as that would end the program. It is
        // turned into text here, and the empty `summary` is what marks the failure.
        try {
            answer->summary = api->fetch_summary(shop_id, answer->period);
        } catch (const std::exception &error) {
            answer->error = user_message(error);
        }
    }));
    // Delivered on the GUI thread once the request is over.
    connect(fetch_.get(), &QThread::finished, this, [this, answer] { _on_answer(*answer); });
    fetch_->start();
}

// Say Yesterday is pressed and then This week before the answer is in. The second press only sets
// `ask_again_`; yesterday's answer no longer matches `wanted_period_`, so it is dropped and the
// week is requested. If the user goes back to Yesterday in time, the answer matches again and is
// shown without a second request.
void OwnerReportsPage::_on_answer(const Answer &answer)
{
    // Read and cleared in one step, before `refresh` can start a request that may need the flag
    // anew.
    const bool again = std::exchange(ask_again_, false);
    if (answer.context != context_ || answer.period != wanted_period_) {
        // Asked for another shop or period since: that one's answer is what counts (while
        // something is still bound to ask).
        if (again)
            refresh(true);
        return;
    }
    if (!answer.summary) {
        // The figures shown stay, with their own pill and heading; the next refresh tries again.
        wanted_period_ = period_;
        _check_pill(period_);
        error_->setText(answer.error);
        error_->show();
        // Raised after a failure too, so a listener must not take it as a sign of new figures. A
        // dropped answer does not raise it.
        emit refreshed();
        return;
    }
    // The time of asking, not of arrival, so a slow answer does not push the next refresh further
    // away.
    last_refresh_ms_ = answer.asked_ms;
    // Has to be set before `_show_summary`, since the headings, the empty texts and the rows read
    // from the local database all go by `period_`.
    period_ = answer.period;
    _show_summary(*answer.summary);
    emit refreshed();
}

// Replaces all figures at once and takes away the error of an earlier failure.
void OwnerReportsPage::_show_summary(const Json &summary)
{
    error_->clear();
    error_->hide();
    subtitle_->setText(
        summary_text(summary, "shop_name") + QStringLiteral(" · ") + summary_text(summary, "shop_id"));
    hero_heading_->setText(_period_heading());
    hero_total_->setText(_money(summary, "today_total"));

    QStringList meta;
    const long long bills = std::llround(summary_number(summary, "bill_count"));
    // With 12 bills, a start time and 1 void the line reads "12 Bills · since", the time, "· 1
    // voided ·" and the voided amount. Without a start time the "since" part is left out, and
    // without voids so is the last part.
    const QString since = _fmt_time(summary_text(summary, "session_start"));
    if (bills != 0 && !since.isEmpty())
        meta << QStringLiteral("%1 Bills · since %2").arg(bills).arg(since);
    else if (bills != 0)
        meta << QStringLiteral("%1 Bills").arg(bills);
    else
        meta << (period_ == "today" ? QStringLiteral("No bills yet today")
                                    : QStringLiteral("No bills in this period"));
    const long long voids = std::llround(summary_number(summary, "void_count"));
    if (voids != 0)
        meta << QStringLiteral("%1 voided · ").arg(voids) + _money(summary, "void_total");
    hero_meta_->setText(meta.join(QStringLiteral(" · ")));

    cash_->setText(_money(summary, "cash_total"));
    upi_->setText(_money(summary, "upi_total"));
    complimentary_->setText(_money(summary, "complimentary_total"));

    _fill_counters(summary);
    _fill_day_close(summary);
    _fill_chart(summary);
    _fill_items(summary);
    _fill_voids(summary);
}

void OwnerReportsPage::_fill_counters(const Json &summary)
{
    _clear_layout(counter_rows_);
    const std::vector<CounterLine> lines = summary_counters(summary);
    // The old rows are already gone at this point, so a shop that drops to one counter leaves
    // nothing behind in the hidden card.
    counters_card_->setVisible(lines.size() > 1);
    if (lines.size() <= 1)
        return;
    for (const CounterLine &line : lines) {
        const QString name = line.code.isEmpty() ? QStringLiteral("Without a counter code")
                                                 : QStringLiteral("Counter ") + line.code;
        counter_rows_->addWidget(
            _kv_row(name + QStringLiteral(" · %1 Bills").arg(line.bill_count), _money(line.total)));
    }
}

// The object name picks the colour rule in the style sheet: "statusOk" or "statusWarn".
void OwnerReportsPage::_set_close_status(const QString &text, const char *object_name)
{
    close_status_->setText(text);
    close_status_->setObjectName(QLatin1String(object_name));
    // The sheet's rule for the new name applies only once the label is polished again.
    close_status_->style()->unpolish(close_status_);
    close_status_->style()->polish(close_status_);
}

// Shows the counter close that came with the summary, or a warning when there is none. The rows
// are built anew on each call.
void OwnerReportsPage::_fill_day_close(const Json &summary)
{
    _clear_layout(close_rows_);
    const auto found = summary.is_object() ? summary.find("counter_close") : summary.end();
    // A missing member, a null or anything else that is not an object counts as no close.
    if (found == summary.end() || !found->is_object()) {
        _set_close_status(period_ == "yesterday" ? QStringLiteral("No counter close for yesterday")
                                                 : QStringLiteral("Counter not closed yet"),
            "statusWarn");
        return;
    }
    const Json &close = *found;
    _set_close_status(QStringLiteral("Counter closed"), "statusOk");
    auto add = [this](QWidget *row) { close_rows_->addWidget(row); };
    add(_kv_row(QStringLiteral("Cash sales"), _money(close, "sales_cash")));
    add(_kv_row(QStringLiteral("UPI sales"), _money(close, "sales_upi")));
    add(_kv_row(QStringLiteral("Complimentary"), _money(close, "complimentary_value")));
    add(_kv_row(QStringLiteral("Expenses"), _money(close, "expenses_total")));
    const auto expenses = close.find("expenses");
    // The single expenses are optional. When they are there, they stand indented below their
    // total.
    if (expenses != close.end() && expenses->is_array()) {
        for (const Json &expense : *expenses)
            add(_kv_row(
                QStringLiteral("    ") + summary_text(expense, "particular"), _money(expense, "amount")));
    }
    add(_kv_row(QStringLiteral("Petty cash"), _money(close, "petty_cash")));
    add(_kv_row(QStringLiteral("Cash counted"), _money(close, "counted_cash")));
    add(_kv_row(QStringLiteral("Expected cash"), _money(close, "expected_cash")));
    // The sign tells the case: -50 gives a "Shortage" row with 50, 20 gives an "Overage" row with
    // 20, and 0 gives "Balanced".
    const double shortage = summary_number(close, "shortage");
    if (shortage < 0)
        add(_kv_row(QStringLiteral("Shortage"), _money(-shortage), true));
    else if (shortage > 0)
        add(_kv_row(QStringLiteral("Overage"), _money(shortage), false, true));
    else
        add(_kv_row(QStringLiteral("Balanced"), _money(0.0), false, true));
    add(_kv_row(QStringLiteral("Give to owner"), _money(close, "suggested_owner_amount")));

    // Sold after the close: not in the drawer that was counted, so apart from the figures above.
    const auto after = close.find("after_close");
    const long long later_bills
        = after != close.end() ? std::llround(summary_number(*after, "bill_count")) : 0;
    // Replaces the "Counter closed" status set above, so this step has to come after it. With 3
    // later bills the label turns back into a warning that names the 3, and a row with their sales
    // is added.
    if (later_bills > 0) {
        _set_close_status(QStringLiteral("Counter closed · %1 bill(s) sold after the close need a new close")
                              .arg(later_bills),
            "statusWarn");
        add(_kv_row(QStringLiteral("Sold after the close · %1 Bills").arg(later_bills),
            _money(*after, "sales_total")));
    }
}

// Collects both series, chooses one by `bucket_kind` and draws a bar for each entry with sales.
void OwnerReportsPage::_fill_chart(const Json &summary)
{
    _clear_layout(chart_rows_);
    std::vector<Bar> daily;
    std::vector<Bar> hourly;
    // Gives null when the member is missing or not an array. Otherwise the pointer leads into
    // `summary` and is good only as long as that lives.
    const auto member = [&summary](const char *name) -> const Json * {
        const auto found = summary.is_object() ? summary.find(name) : summary.end();
        return found != summary.end() && found->is_array() ? &*found : nullptr;
    };
    if (const Json *days = member("daily")) {
        for (const Json &day : *days) {
            QString label = summary_text(day, "day_label");
            if (label.isEmpty())
                label = summary_text(day, "day");
            daily.push_back({ label, summary_number(day, "total") });
        }
    }
    if (const Json *hours = member("hourly")) {
        for (const Json &hour : *hours) {
            const double total = summary_number(hour, "total");
            if (total > 0)
                hourly.push_back({ summary_text(hour, "hour_label"), total });
        }
    }
    const QString kind = summary_text(summary, "bucket_kind");
    // Both conditions are needed: a summary that says "day" but brings no daily entries falls back
    // to the hours.
    const bool by_day = !daily.empty() && (kind == QStringLiteral("day") || kind == QStringLiteral("month"));
    chart_title_->setText(by_day ? (kind == QStringLiteral("day") ? QStringLiteral("Daily sales")
                                                                  : QStringLiteral("Monthly sales"))
                                 : QStringLiteral("Sales by hour"));
    const std::vector<Bar> &bars = by_day ? daily : hourly;
    double peak = 0;
    for (const Bar &bar : bars)
        peak = std::max(peak, bar.total);
    // Also keeps a peak of zero away from `bar_percent` below, for instance when every day of the
    // series has a total of 0.
    if (peak <= 0) {
        chart_rows_->addWidget(empty_label(QStringLiteral("No billed hours yet")));
        return;
    }
    for (const Bar &bar : bars) {
        // Daily entries are collected with their zeros, unlike the hourly ones, so days without
        // sales are left out here.
        if (bar.total <= 0)
            continue;
        const LineRow line = line_row();
        auto *label = named_label(bar.label, "kvLabel");
        label->setMinimumWidth(90);
        auto *meter = new QProgressBar;
        meter->setRange(0, 100);
        meter->setTextVisible(false);
        // Each bar is measured against the largest one in the series, not against the sum.
        meter->setValue(bar_percent(bar.total, peak));
        auto *amount = named_label(_money(bar.total), "kvValue");
        amount->setMinimumWidth(80);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setStyleSheet(dark_accent());
        line.layout->addWidget(label);
        line.layout->addWidget(meter, 1);
        line.layout->addWidget(amount);
        chart_rows_->addWidget(line.row);
    }
}

// Gives an empty text when no database is bound, which the two methods for local rows take as
// nothing to read.
std::string OwnerReportsPage::_local_day() const
{
    return db_ != nullptr ? local_period_day(*db_, period_) : std::string();
}

std::vector<ItemLine> OwnerReportsPage::_local_item_rows() const
{
    const std::string day = _local_day();
    // The test also protects `*db_`: a day that is not empty can only have come from a bound
    // database.
    return day.empty() ? std::vector<ItemLine>() : local_item_lines(*db_, day);
}

// Items in the summary take precedence; only when it has none are this PC's own records tried. The
// empty text appears when both have nothing.
void OwnerReportsPage::_fill_items(const Json &summary)
{
    _clear_layout(item_rows_);
    items_title_->setText(QStringLiteral("Items sold · ") + QLatin1String(period_of(period_).pill));
    std::vector<ItemLine> lines = summary_items(summary);
    if (lines.empty())
        lines = _local_item_rows();
    if (lines.empty()) {
        item_rows_->addWidget(empty_label(QStringLiteral("No items sold in this period")));
        return;
    }
    for (const ItemLine &line : lines) {
        const auto [row, layout] = line_row();
        auto *name = named_label(line.name, "kvValue");
        auto *qty = named_label(QString::number(line.qty), "kvValue");
        qty->setFixedWidth(70);
        qty->setAlignment(Qt::AlignCenter);
        auto *amount = named_label(_money(line.amount), "kvValue");
        amount->setFixedWidth(90);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setStyleSheet(dark_accent());
        layout->addWidget(name, 1);
        layout->addWidget(qty);
        layout->addWidget(amount);
        item_rows_->addWidget(row);
    }
}

std::vector<VoidLine> OwnerReportsPage::_local_void_rows() const
{
    const std::string day = _local_day();
    return day.empty() ? std::vector<VoidLine>() : local_void_lines(*db_, day);
}

// Rows, count and total each have their own fallback, so a summary that lacks one of them still
// gives a usable line.
void OwnerReportsPage::_fill_voids(const Json &summary)
{
    _clear_layout(void_rows_);
    std::vector<VoidLine> lines = summary_voids(summary);
    if (lines.empty())
        lines = _local_void_rows();
    long long count = std::llround(summary_number(summary, "void_count"));
    // If the service gives neither count nor total and there are two rows of 40 and 60, the line
    // shows 2 bills and 100.
    if (count == 0)
        count = static_cast<long long>(lines.size());
    double total = summary_number(summary, "void_total");
    if (total == 0) {
        for (const VoidLine &line : lines)
            total += line.total;
    }
    voids_summary_->setText(QStringLiteral("%1 Bills · ").arg(count) + _money(total));
    if (lines.empty()) {
        void_rows_->addWidget(empty_label(QStringLiteral("No voided bills in this period")));
        return;
    }
    for (const VoidLine &line : lines) {
        const auto [row, layout] = line_row();
        auto *what = named_label(line.bill_number + QStringLiteral(" · ") + line.reason + QStringLiteral(" (")
                + line.by + QStringLiteral(")"),
            "kvLabel");
        what->setWordWrap(true);
        auto *amount = new QLabel(_money(line.total));
        amount->setFixedWidth(90);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setStyleSheet(QStringLiteral("font-weight: 700; color: #b91c1c;"));
        layout->addWidget(what, 1);
        layout->addWidget(amount);
        void_rows_->addWidget(row);
    }
}

// Empties a layout so it can be filled again. Only widgets are removed with their items, so a row
// must be added as a widget, as `line_row` makes it, and not as a bare nested layout.
void OwnerReportsPage::_clear_layout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // `deleteLater` acts only when control is back in the event loop; hiding the row at
            // once keeps it from showing among the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        // `takeAt` hands the item over to the caller, and deleting it does not delete the widget
        // it held.
        delete item;
    }
}

} // namespace brewnest
