/*
 * Turns the service's summary and the local store's reports into the same plain line structs, so
 * the page can draw its lists the same way whichever source they come from. Summary fields go
 * through tolerant readers: a missing member or one of an unexpected type becomes 0, empty text or
 * an empty list. The local functions first need a day, which local_period_day works out from the
 * store's business date, and then convert the store's rows for it. No state is kept between calls.
 */
#include "ui/live_sales/owner_reports_rows.h"

#include "db/local_db.h"
#include "ui/theme/theme_lumo.h"

#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace brewnest {
namespace {

using Json = nlohmann::ordered_json;

double number_of(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0.0;
    }
    return 0.0;
}

// Returns a reference into `object`, so the caller must keep that object alive while looping. A
// missing member, or one that is no array, gives an empty list and the loops simply do not run.
const Json &list_member(const Json &object, const char *name)
{
    // Static because a reference to it is returned; a local array would be gone by the time the
    // caller loops over it.
    static const Json EMPTY = Json::array();
    const auto found = object.is_object() ? object.find(name) : object.end();
    return found != object.end() && found->is_array() ? *found : EMPTY;
}

QString paint(const QString &color, int weight)
{
    return QStringLiteral("color: %1; font-weight: %2;").arg(color).arg(weight);
}

// Shared by the summary and the local store, so both name the person by the same fallback.
VoidLine void_line(QString bill_number, QString reason, const QString &by, const QString &role, double total)
{
    QString who = by;
    if (who.isEmpty())
        who = role;
    if (who.isEmpty())
        who = QStringLiteral("staff");
    return { std::move(bill_number), std::move(reason), who, total };
}

} // namespace

double summary_number(const Json &object, const char *name)
{
    const auto found = object.is_object() ? object.find(name) : object.end();
    return found == object.end() ? 0.0 : number_of(*found);
}

QString summary_text(const Json &object, const char *name)
{
    const auto found = object.is_object() ? object.find(name) : object.end();
    // Null is caught here because dump() would otherwise show the word "null" on the page. A bill
    // number sent as the number 1042 still comes out as "1042".
    if (found == object.end() || found->is_null())
        return QString();
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

QString _money(double value)
{
    return QStringLiteral("₹") + QString::number(value, 'f', 2);
}

QString _money(const Json &object, const char *name)
{
    return _money(summary_number(object, name));
}

// Example: a time of 03:35:00Z becomes 03:35:00+00:00, which on a computer at +05:30 is 09:05 AM
// and is returned as "9:05 AM". Text without an offset is parsed as local time already and is not
// shifted.
QString _fmt_time(const QString &iso)
{
    QString text = iso.trimmed();
    if (text.isEmpty())
        return QString();
    if (text.endsWith(QLatin1Char('Z')))
        text = text.left(text.size() - 1) + QStringLiteral("+00:00");
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        return QString();
    if (when.timeSpec() != Qt::LocalTime)
        when = when.toLocalTime();
    // The C locale keeps AM and PM in English whatever the computer's language.
    QString clock = QLocale::c().toString(when.time(), QStringLiteral("hh:mm AP"));
    if (clock.startsWith(QLatin1Char('0')))
        clock.remove(0, 1);
    return clock;
}

// The row is created without a parent, so the caller owns it until it is put into a layout or
// given a parent. Its labels belong to the row and go with it. When both flags are set, `danger`
// wins.
QWidget *_kv_row(const QString &label, const QString &value, bool danger, bool ok)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *key = new QLabel(label);
    key->setObjectName(QStringLiteral("kvLabel"));
    key->setTextFormat(Qt::PlainText); // expense particulars and the like come from outside
    auto *shown = new QLabel(value);
    shown->setObjectName(QStringLiteral("kvValue"));
    shown->setTextFormat(Qt::PlainText);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (danger || ok) {
        const QString color = danger ? QStringLiteral("#b91c1c") : QString::fromLatin1(PRIMARY_DARK);
        key->setStyleSheet(paint(color, 700));
        shown->setStyleSheet(paint(color, 800));
    }
    layout->addWidget(key);
    layout->addStretch(1);
    layout->addWidget(shown);
    return row;
}

// 50 of a peak of 200 gives 25; 1 of 200 is cut to 0 and raised to 4, so a small bar stays
// visible. A peak of 0 skips the division and also gives 4.
int bar_percent(double total, double peak)
{
    const int percent = peak > 0 ? static_cast<int>(total * 100.0 / peak) : 0;
    return std::max(percent, 4);
}

std::vector<ItemLine> summary_items(const Json &summary)
{
    std::vector<ItemLine> lines;
    for (const Json &item : list_member(summary, "items")) {
        lines.push_back({ summary_text(item, "item_name"),
            static_cast<long long>(summary_number(item, "qty")), summary_number(item, "amount") });
    }
    return lines;
}

std::vector<CounterLine> summary_counters(const Json &summary)
{
    std::vector<CounterLine> lines;
    for (const Json &row : list_member(summary, "counters")) {
        lines.push_back({ summary_text(row, "counter_code"), std::llround(summary_number(row, "bill_count")),
            summary_number(row, "total") });
    }
    return lines;
}

std::vector<VoidLine> summary_voids(const Json &summary)
{
    std::vector<VoidLine> lines;
    for (const Json &row : list_member(summary, "voids")) {
        lines.push_back(void_line(summary_text(row, "bill_number"), summary_text(row, "reason"),
            summary_text(row, "voided_by"), summary_text(row, "voided_by_role"),
            summary_number(row, "total")));
    }
    return lines;
}

std::string local_period_day(const LocalDB &db, const std::string &period)
{
    const std::string today = db.biz_date_key();
    if (period == "today")
        return today;
    if (period == "yesterday") {
        // Calendar arithmetic handles month and year ends: from 1 March it goes back to the last
        // day of February. The key has to be ISO text for this parse to work.
        const QDate date = QDate::fromString(QString::fromStdString(today), Qt::ISODate);
        return date.addDays(-1).toString(Qt::ISODate).toStdString();
    }
    return {};
}

std::vector<ItemLine> local_item_lines(const LocalDB &db, const std::string &day)
{
    std::vector<ItemLine> lines;
    for (const ItemSalesRow &row : db.day_item_report(day)) {
        lines.push_back({ QString::fromStdString(row.item_name), row.qty,
            QString::fromStdString(row.amount.to_string()).toDouble() });
    }
    // Quantities 5 "tea", 5 "Bun" and 9 "Cake" come out as Cake, Bun, tea. Rows equal in both
    // quantity and name keep the report's order, since the sort is stable.
    std::stable_sort(lines.begin(), lines.end(), [](const ItemLine &a, const ItemLine &b) {
        if (a.qty != b.qty)
            return a.qty > b.qty;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return lines;
}

std::vector<VoidLine> local_void_lines(const LocalDB &db, const std::string &day)
{
    std::vector<VoidLine> lines;
    for (const VoidRecord &row : db.day_voids(day)) {
        lines.push_back(void_line(QString::fromStdString(row.bill_number), QString::fromStdString(row.reason),
            QString::fromStdString(row.voided_by), QString::fromStdString(row.voided_by_role),
            QString::fromStdString(row.total).toDouble()));
    }
    return lines;
}

} // namespace brewnest
