#pragma once
// Exporting a period report: the periods the owner picks from, and reading the ledger of a
// range of business dates into a report file, with progress by day for long ranges.

#include "billing/report_table.h"
#include "db/day_records.h"

#include <QDate>

#include <functional>
#include <stdexcept>
#include <string>

namespace brewnest {

class LocalDB;

enum class ReportPeriod { ThisMonth, LastMonth, ThisQuarter, Custom };

// Whole calendar months and quarters (April to June is the first quarter of India's
// financial year, so calendar quarters are the filing quarters) around `today`.
BizDateRange period_dates(ReportPeriod period, const QDate &today);

// YYYY-MM-DD texts, `from` not after `to`; throws UserError naming the fault.
BizDateRange checked_dates(const std::string &from, const std::string &to);

// "gst-summary_2024-04-01_2024-06-30.xlsx" and the like.
std::string suggested_report_file_name(
    ReportKind kind, const BizDateRange &dates, const std::string &extension);

// Called after each business date read, with the days read and the days of the range;
// return false to stop the export.
using ReportProgress = std::function<bool(int days_done, int days_total)>;

class ReportCancelled : public std::runtime_error {
public:
    ReportCancelled()
        : std::runtime_error("Export cancelled.")
    {
    }
};

struct ReportExport {
    std::string path;
    long long bills = 0; // counted, voided ones apart
    long long voided = 0;
    long long estimated = 0;
};

// Reads the bills of `dates`, lays out the report with the shop's settings and writes `path`
// (.xlsx or .csv) through a temporary file. Throws UserError, ReportCancelled, or the
// store's and the file's errors; a failed or stopped export leaves no file behind.
ReportExport export_sales_report(const LocalDB &db, ReportKind kind, const BizDateRange &dates,
    const std::string &path, const ReportProgress &progress = {});

// "Saved 1,234 bills to …" with the estimate note when there is one.
std::string report_export_summary(const ReportExport &result);

} // namespace brewnest
