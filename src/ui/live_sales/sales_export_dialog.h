#pragma once
// "Export…" of the owner's Live sales page and the Admin page: a report (GST summary, bill
// register, item sales) of a period (this month, last month, this quarter, a custom range)
// written as .xlsx or .csv. The export runs on its own thread behind a progress dialog, so
// the window keeps answering.

#include "billing/report_table.h"

#include <QDate>
#include <QDialog>

#include <string>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QThread;

namespace brewnest {

class SalesExportJob;

class SalesExportDialog : public QDialog {
    Q_OBJECT
public:
    // `today` is the shop's business date; the periods are counted from it.
    SalesExportDialog(std::string db_path, const QDate &today, QWidget *parent = nullptr);
    ~SalesExportDialog() override;

    bool running() const { return thread_ != nullptr; }

protected:
    void reject() override;

private:
    void _build();
    void _on_period();
    void _suggest_file_name();
    void _browse();
    void _start();
    void _on_progress(int days_done, int days_total);
    void _finish(const QString &message, const char *status_name);
    void _job_done(const QString &message, const char *status_name);
    void _stop_job();

    std::string db_path_;
    QDate today_;
    QComboBox *report_ = nullptr;
    QComboBox *period_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QComboBox *format_ = nullptr;
    QLineEdit *file_ = nullptr;
    QPushButton *start_ = nullptr;
    QLabel *status_ = nullptr;
    QProgressDialog *progress_ = nullptr;
    QThread *thread_ = nullptr;
    SalesExportJob *job_ = nullptr;
};

} // namespace brewnest
