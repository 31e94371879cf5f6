/*
 * Turns a chosen period into business dates and feeds the ledger bills of those dates through a
 * SalesReport into one file. Dates travel as yyyy-MM-dd text and become QDate for calendar
 * arithmetic and comparison. The export reads the whole range before it writes, so a cancelled
 * read never reaches the file step. Its counts then feed the closing message.
 */
#include "workflows/sales_report_export.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "services/receipt_settings.h"
#include "services/report_files.h"

namespace brewnest {

namespace {

const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

std::string date_text(const QDate &date)
{
    return date.toString(DATE_FORMAT).toStdString();
}

QDate date_of(const std::string &text)
{
    return QDate::fromString(QString::fromStdString(text), DATE_FORMAT);
}

BizDateRange month_of(const QDate &day)
{
    const QDate first(day.year(), day.month(), 1);
    // The day before the next month's first is the month's last day, whatever its length: February
    // 2024 gives 2024-03-01 less one day, 2024-02-29.
    return { date_text(first), date_text(first.addMonths(1).addDays(-1)) };
}

const char *report_file_stem(ReportKind kind)
{
    switch (kind) {
    case ReportKind::GstSummary:
        return "gst-summary";
    case ReportKind::BillRegister:
        return "bill-register";
    case ReportKind::ItemSales:
        break;
    }
    return "item-sales";
}

} // namespace

BizDateRange period_dates(ReportPeriod period, const QDate &today)
{
    switch (period) {
    case ReportPeriod::LastMonth:
        // addMonths shortens the day where needed, so 31 March still lands in February and not in
        // early March.
        return month_of(today.addMonths(-1));
    case ReportPeriod::ThisQuarter: {
        // Integer division finds the quarter's first month: May gives (5 - 1) / 3 * 3 + 1 = 4,
        // hence April to June.
        const QDate first(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
        return { date_text(first), date_text(first.addMonths(3).addDays(-1)) };
    }
    // Custom carries no dates of its own, so it starts from the current month.
    case ReportPeriod::ThisMonth:
    case ReportPeriod::Custom:
        break;
    }
    return month_of(today);
}

BizDateRange checked_dates(const std::string &from, const std::string &to)
{
    const QDate first = date_of(from);
    const QDate last = date_of(to);
    if (!first.isValid())
        throw UserError("The start date \"" + from + "\" is not a date (YYYY-MM-DD).");
    if (!last.isValid())
        throw UserError("The end date \"" + to + "\" is not a date (YYYY-MM-DD).");
    if (first > last)
        throw UserError("The start date " + from + " is after the end date " + to + ".");
    return { date_text(first), date_text(last) };
}

std::string suggested_report_file_name(
    ReportKind kind, const BizDateRange &dates, const std::string &extension)
{
    return std::string(report_file_stem(kind)) + "_" + dates.first + "_" + dates.last + "." + extension;
}

ReportExport export_sales_report(const LocalDB &db, ReportKind kind, const BizDateRange &dates,
    const std::string &path, const ReportProgress &progress)
{
    report_file_format(path); // refuses a wrong extension before the ledger is read
    const QDate first = date_of(dates.first);
    // Both end dates count: 1 to 30 April are 29 days apart but make 30 days.
    const int days_total = static_cast<int>(first.daysTo(date_of(dates.last))) + 1;
    const ReceiptLayout shop = receipt_layout(db);
    // The menu is loaded only for item sales; the other reports get an empty one.
    SalesReport report(kind, ReportTerms { shop.gst_rate, shop_receipt_template(db) },
        kind == ReportKind::ItemSales ? db.menu_by_name() : MenuByName {});

    int days_done = 0;
    // Calls back only when the count rises, so further bills of one day stay silent and an earlier
    // date cannot move progress back. The exception leaves through the ledger read, which ends it.
    auto report_days = [&](int done) {
        if (progress && done > days_done && !progress(done, days_total))
            throw ReportCancelled();
        days_done = std::max(days_done, done);
    };
    std::string current_date;
    db.read_ledger_bills(dates, [&](const LedgerBill &bill) {
        // Bills come in the order written, so a later date means the days before it are read.
        if (bill.biz_date != current_date) {
            current_date = bill.biz_date;
            // In a range from 1 April, a first bill dated 3 April reports 2 days done; days
            // without bills are covered by such jumps.
            report_days(static_cast<int>(first.daysTo(date_of(current_date))));
        }
        report.add(bill);
    });
    // Accounts for the last date with bills and any empty days after it, and is the last chance to
    // cancel before writing.
    report_days(days_total);

    write_report_file(report.table({ shop.shop_name, shop.gstin, dates.first, dates.last }), path);
    const BillCounts &counts = report.counts();
    // Item sales do not depend on GST rates, so none of them is an estimate.
    return { path, counts.counted, counts.voided, kind == ReportKind::ItemSales ? 0 : counts.estimated };
}

std::string report_export_summary(const ReportExport &result)
{
    std::string text = "Saved " + std::to_string(result.bills) + (result.bills == 1 ? " bill" : " bills");
    if (result.voided > 0)
        text += " (" + std::to_string(result.voided) + " voided apart)";
    text += " to " + result.path + ".";
    if (const std::string note = estimated_bills_note(result.estimated); !note.empty())
        text += "\n" + note;
    return text;
}

} // namespace brewnest
