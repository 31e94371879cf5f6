/*
 * Lets the user pick a report, period, format and file, then runs the export on a worker thread
 * while this dialog shows progress. Changes in the choice boxes and date fields lead to a newly
 * suggested file name, and _start reads the fields once to create the job. The job's signals come
 * back to the GUI thread, where _job_done tears everything down and shows the outcome. Progress
 * dialog, thread and job exist only for one export, and _stop_job is the single place that ends
 * them, also on closing and destruction.
 */
#include "ui/live_sales/sales_export_dialog.h"

#include "ui/admin/admin_widgets.h"
#include "ui/live_sales/sales_export_job.h"
#include "workflows/sales_report_export.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace brewnest {

namespace {

struct ReportChoice {
    const char *label;
    ReportKind kind;
};
// The box is filled in this order and its current index is used to look up the entry here, so the
// array and the box must keep the same order. The same holds for PERIODS and FORMATS; the first
// entry of each is the initial choice.
constexpr ReportChoice REPORTS[] = { { "GST summary", ReportKind::GstSummary },
    { "Bill register", ReportKind::BillRegister }, { "Item sales", ReportKind::ItemSales } };

struct PeriodChoice {
    const char *label;
    ReportPeriod period;
};
constexpr PeriodChoice PERIODS[]
    = { { "This month", ReportPeriod::ThisMonth }, { "Last month", ReportPeriod::LastMonth },
          { "This quarter", ReportPeriod::ThisQuarter }, { "Custom range", ReportPeriod::Custom } };

struct FormatChoice {
    const char *label;
    const char *extension;
};
constexpr FormatChoice FORMATS[] = { { "Excel workbook (.xlsx)", "xlsx" }, { "CSV, UTF-8 (.csv)", "csv" } };

// Ranges longer than this show the progress dialog at once; shorter ones only when slow.
constexpr int LONG_RANGE_DAYS = 31;
// Milliseconds before the progress dialog may appear for a range of up to 31 days, so a quick
// export does not flash a window.
constexpr int SLOW_EXPORT_MS = 400;

QDate date_of(const std::string &text)
{
    return QDate::fromString(QString::fromStdString(text), Qt::ISODate);
}

QString default_folder()
{
    // A fresh Linux account often has no Documents folder yet: offer one that is there.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QDateEdit *date_edit(const char *object_name)
{
    auto *edit = new QDateEdit;
    edit->setObjectName(QLatin1String(object_name));
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

QComboBox *choice_box(const char *object_name)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(object_name));
    return box;
}

// Enter in a field does that field's job: no button of this dialog is pressed by it.
QPushButton *dialog_button(const QString &text, const char *object_name)
{
    QPushButton *button = pointing_button(text, object_name);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

// _on_period must follow _build: it reads the boxes and fills in the dates and the first file
// name, which no signal has done yet.
SalesExportDialog::SalesExportDialog(std::string db_path, const QDate &today, QWidget *parent)
    : QDialog(parent)
    , db_path_(std::move(db_path))
    , today_(today)
{
    setObjectName(QStringLiteral("salesExportDialog"));
    setWindowTitle(QStringLiteral("Export sales"));
    _build();
    _on_period();
}

// The thread is a child of this dialog, and destroying a QThread that still runs aborts the
// program, so it is stopped before the base class deletes the children.
SalesExportDialog::~SalesExportDialog()
{
    _stop_job();
}

void SalesExportDialog::_build()
{
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Reports for your accountant, from the bills on this computer. "
                                            "Dates are business dates (India time)."));
    intro->setObjectName(QStringLiteral("pageSub"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    report_ = choice_box("exportReport");
    for (const ReportChoice &choice : REPORTS)
        report_->addItem(QLatin1String(choice.label));
    period_ = choice_box("exportPeriod");
    for (const PeriodChoice &choice : PERIODS)
        period_->addItem(QLatin1String(choice.label));
    from_ = date_edit("exportFrom");
    to_ = date_edit("exportTo");
    auto *dates = new QHBoxLayout;
    dates->addWidget(from_);
    dates->addWidget(new QLabel(QStringLiteral("to")));
    dates->addWidget(to_);
    format_ = choice_box("exportFormat");
    for (const FormatChoice &choice : FORMATS)
        format_->addItem(QString::fromUtf8(choice.label));
    file_ = new QLineEdit;
    file_->setObjectName(QStringLiteral("exportFile"));
    file_->setMinimumWidth(360);
    auto *file_row = new QHBoxLayout;
    file_row->addWidget(file_, 1);
    QPushButton *browse = dialog_button(QStringLiteral("Browse…"), "exportBrowse");
    file_row->addWidget(browse);
    form->addRow(QStringLiteral("Report"), report_);
    form->addRow(QStringLiteral("Period"), period_);
    form->addRow(QStringLiteral("Dates"), dates);
    form->addRow(QStringLiteral("Format"), format_);
    form->addRow(QStringLiteral("File"), file_row);
    layout->addLayout(form);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("exportStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *close = dialog_button(QStringLiteral("Close"), "exportClose");
    start_ = dialog_button(QStringLiteral("Export"), "exportStart");
    buttons->addWidget(close);
    buttons->addWidget(start_);
    layout->addLayout(buttons);

    // Connected only after all widgets exist and the boxes are filled. Adding the first item to a
    // box already changes its index, which would otherwise call the handlers while other fields
    // are still missing.
    connect(report_, &QComboBox::currentIndexChanged, this, [this] { _suggest_file_name(); });
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { _on_period(); });
    connect(format_, &QComboBox::currentIndexChanged, this, [this] { _suggest_file_name(); });
    connect(from_, &QDateEdit::dateChanged, this, [this] { _suggest_file_name(); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { _suggest_file_name(); });
    connect(browse, &QPushButton::clicked, this, &SalesExportDialog::_browse);
    connect(start_, &QPushButton::clicked, this, &SalesExportDialog::_start);
    connect(close, &QPushButton::clicked, this, &SalesExportDialog::reject);
}

// A fixed period writes its dates into the disabled fields, so the rest of the dialog reads the
// range from the same place in every case. Switching to the custom range leaves the previous dates
// as a starting point.
void SalesExportDialog::_on_period()
{
    const ReportPeriod period = PERIODS[period_->currentIndex()].period;
    const bool custom = period == ReportPeriod::Custom;
    from_->setEnabled(custom);
    to_->setEnabled(custom);
    if (!custom) {
        const BizDateRange dates = period_dates(period, today_);
        // Without the blockers each setDate could suggest a name of its own, the first for a mix
        // of the new start and the old end. The single call below covers both dates.
        const QSignalBlocker from_quiet(from_);
        const QSignalBlocker to_quiet(to_);
        from_->setDate(date_of(dates.first));
        to_->setDate(date_of(dates.last));
    }
    _suggest_file_name();
}

// Keeps the folder of the current path and replaces the file name, including one typed by hand.
// With "/reports/old.xlsx" in the field, changing the format keeps "/reports" and puts a new name
// after it.
void SalesExportDialog::_suggest_file_name()
{
    const QString current = file_->text().trimmed();
    const QString folder = current.isEmpty() ? default_folder() : QFileInfo(current).absolutePath();
    const std::string name = suggested_report_file_name(REPORTS[report_->currentIndex()].kind,
        { from_->date().toString(Qt::ISODate).toStdString(),
            to_->date().toString(Qt::ISODate).toStdString() },
        FORMATS[format_->currentIndex()].extension);
    file_->setText(QDir(folder).filePath(QString::fromStdString(name)));
}

void SalesExportDialog::_browse()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Export sales"), file_->text(),
        QStringLiteral("Excel workbook (*.xlsx);;CSV (*.csv)"));
    // Empty means the file dialog was cancelled; the path already in the field stays.
    if (!chosen.isEmpty())
        file_->setText(chosen);
}

void SalesExportDialog::_start()
{
    if (running())
        return;
    BizDateRange dates;
    // checked_dates reports a range it does not accept by throwing, and its message is shown as
    // the status. Nothing has been created at this point, so returning needs no clean-up.
    try {
        dates = checked_dates(from_->date().toString(Qt::ISODate).toStdString(),
            to_->date().toString(Qt::ISODate).toStdString());
    } catch (const std::exception &error) {
        _finish(QString::fromStdString(error.what()), "statusWarn");
        return;
    }
    const QString path = file_->text().trimmed();
    if (path.isEmpty()) {
        _finish(QStringLiteral("Choose a file to write."), "statusWarn");
        return;
    }

    start_->setEnabled(false);
    _finish(QStringLiteral("Exporting…"), "pageSub");
    // Both end dates count: 1 to 30 April is 29 days apart and gives 30.
    const int days = static_cast<int>(from_->date().daysTo(to_->date())) + 1;
    progress_
        = new QProgressDialog(QStringLiteral("Reading the bills…"), QStringLiteral("Cancel"), 0, days, this);
    progress_->setObjectName(QStringLiteral("exportProgress"));
    progress_->setWindowTitle(QStringLiteral("Export sales"));
    progress_->setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself on reaching the maximum, which happens when
    // the last day is read and the file is still being written. _stop_job removes it instead.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(days > LONG_RANGE_DAYS ? 0 : SLOW_EXPORT_MS);
    progress_->setValue(0);

    thread_ = new QThread(this);
    // Created without a parent, because an object with one cannot be moved to another thread;
    // _stop_job deletes it. The format box is not passed on: its choice reaches the job only
    // through the file name in the path.
    job_ = new SalesExportJob(db_path_, REPORTS[report_->currentIndex()].kind, dates, path.toStdString());
    job_->moveToThread(thread_);
    connect(thread_, &QThread::started, job_, &SalesExportJob::run);
    // The job lives in the worker thread and this dialog in the GUI thread, so these signals are
    // queued and their handlers may touch widgets.
    connect(job_, &SalesExportJob::progressed, this, &SalesExportDialog::_on_progress);
    connect(job_, &SalesExportJob::finished, this,
        [this](const QString &summary) { _job_done(summary, "statusOk"); });
    connect(job_, &SalesExportJob::failed, this, [this](const QString &message) {
        _job_done(QStringLiteral("Export failed: ") + message, "statusWarn");
    });
    connect(job_, &SalesExportJob::cancelled, this,
        [this] { _job_done(QStringLiteral("Export cancelled: no file was written."), "statusWarn"); });
    // Direct, because the worker is busy inside run() and would take up a queued call only after
    // the export had ended. cancel() therefore runs on the GUI thread while run() is working, and
    // must stay fit for that.
    connect(
        progress_, &QProgressDialog::canceled, job_, [job = job_] { job->cancel(); }, Qt::DirectConnection);
    thread_->start();
}

void SalesExportDialog::_on_progress(int days_done, int days_total)
{
    // A progress report queued before _stop_job ran can still arrive after the progress dialog is
    // gone.
    if (!progress_)
        return;
    progress_->setLabelText(days_done < days_total
            ? QStringLiteral("Reading the bills… day %1 of %2").arg(days_done).arg(days_total)
            : QStringLiteral("Writing the file…"));
    progress_->setMaximum(days_total);
    // Last: a window-modal progress dialog handles events here, and the job may end meanwhile.
    progress_->setValue(days_done);
}

// Sets the status line at any stage, not just at the end; _start also uses it for "Exporting…".
// The style sheet picks the look by object name, and a changed name takes effect only after the
// style is unpolished and polished again.
void SalesExportDialog::_finish(const QString &message, const char *status_name)
{
    status_->setText(message);
    status_->setObjectName(QLatin1String(status_name));
    status_->style()->unpolish(status_);
    status_->style()->polish(status_);
}

void SalesExportDialog::_job_done(const QString &message, const char *status_name)
{
    _stop_job();
    _finish(message, status_name);
}

// Does nothing but enable the Export button when no export is running, so it may be called
// repeatedly. During an export it blocks the GUI thread until the worker has returned.
void SalesExportDialog::_stop_job()
{
    if (progress_) {
        // Not deleted at once: this can be reached from events handled inside
        // progress_->setValue(), and the dialog must outlive that call.
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (thread_) {
        // The order matters. cancel() asks run() to end early, quit() ends the thread's event loop
        // once run() has returned, and wait() makes sure the worker no longer uses the job before
        // it and the thread are deleted.
        job_->cancel();
        thread_->quit();
        thread_->wait();
        delete job_;
        job_ = nullptr;
        delete thread_;
        thread_ = nullptr;
    }
    if (start_)
        start_->setEnabled(true);
}

// Reached by the Close button, by Escape and by closing the window, so all three end the export
// the same way.
void SalesExportDialog::reject()
{
    // Closing stops a running export; its temporary file is removed with it.
    _stop_job();
    QDialog::reject();
}

} // namespace brewnest
