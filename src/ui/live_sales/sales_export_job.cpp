/*
 * Carries out one report export and turns its result, a cancel or a standard exception into the
 * matching closing signal. Progress and the cancel flag share one callback, so a cancel takes
 * effect when the exporter next reports.
 */
#include "ui/live_sales/sales_export_job.h"

#include "db/local_db.h"

#include <exception>
#include <utility>

namespace brewnest {

SalesExportJob::SalesExportJob(std::string db_path, ReportKind kind, BizDateRange dates, std::string out_path)
    : db_path_(std::move(db_path))
    , kind_(kind)
    , dates_(std::move(dates))
    , out_path_(std::move(out_path))
{
}

void SalesExportJob::run()
{
    // Nothing thrown here may leave the thread: every outcome is a signal.
    try {
        // Opened here rather than in the constructor, so the connection is created on the thread
        // that executes run().
        const LocalDB db(db_path_);
        const ReportExport result
            = export_sales_report(db, kind_, dates_, out_path_, [this](int done, int total) {
                  emit progressed(done, total);
                  return !cancelled_;
              });
        emit finished(QString::fromStdString(report_export_summary(result)));
    } catch (const ReportCancelled &) {
        emit cancelled();
    } catch (const std::exception &error) {
        emit failed(QString::fromStdString(error.what()));
    }
}

} // namespace brewnest
