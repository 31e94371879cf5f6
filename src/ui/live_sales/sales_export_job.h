#pragma once
// A period report written off the GUI thread: the job opens its own connection to the
// database file, reads the ledger and writes the file, and reports by queued signals.

#include "workflows/sales_report_export.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <string>

namespace brewnest {

class SalesExportJob : public QObject {
    Q_OBJECT
public:
    SalesExportJob(std::string db_path, ReportKind kind, BizDateRange dates, std::string out_path);

    // Asks a running export to stop at the next business date; safe from any thread.
    void cancel() { cancelled_ = true; }

public slots:
    void run();

signals:
    void progressed(int days_done, int days_total);
    void finished(const QString &summary);
    void failed(const QString &message);
    void cancelled();

private:
    std::string db_path_;
    ReportKind kind_;
    BizDateRange dates_;
    std::string out_path_;
    std::atomic<bool> cancelled_ { false };
};

} // namespace brewnest
