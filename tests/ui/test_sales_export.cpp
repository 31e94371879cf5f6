// The export dialog driven by keys and clicks: period choice, custom dates, Enter in a field,
// and an export written on the job's thread while the dialog keeps answering.

#include "ui/live_sales/sales_export_dialog.h"

#include "db/local_db.h"
#include "golden.h"
#include "spreadsheet_text.h"
#include "store_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace brewnest;
using namespace brewnest::testing;

namespace {

// Drives the export dialog over a database holding two bills on either side of a month's end, 30
// April and 1 May 2024. The dialogs are given 20 May 2024 as the current date, so the periods do
// not depend on the clock. Tests look widgets up by object name through part and enter paths
// through type_file. An export runs in the background, so they wait for running() to turn false
// before they read the status or the file.
class SalesExportTest : public StoreTest {
protected:
    void SetUp() override
    {
        db.set_setting("receipt_template", "gst_cgst_sgst");
        // The later bill is sold first and becomes T-0001, so number order and date order differ
        // and the register test can tell which one the rows follow.
        sell({ { "i-tea", "SMALL TEA", "12", 2 } }, "cash", "ravi", "2024-05-01T10:00:00Z");
        sell({ { "i-tea", "SMALL TEA", "12", 1 } }, "upi", "ravi", "2024-04-30T10:00:00Z");
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing
    // widget is reported by name and null is still returned.
    template <typename T> T *part(QWidget &dialog, const char *name)
    {
        auto *found = dialog.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Ctrl+A selects the offered path so that the typing replaces it. Real key presses also emit
    // textEdited, which setText would not.
    void type_file(QWidget &dialog, const QString &path)
    {
        auto *file = part<QLineEdit>(dialog, "exportFile");
        file->setFocus();
        QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(file, path);
    }
};

} // namespace

TEST_F(SalesExportTest, PeriodsFillTheDatesAndCustomLetsThemBeTyped)
{
    SalesExportDialog dialog(db.path(), QDate(2024, 5, 20));
    dialog.show();
    auto *period = part<QComboBox>(dialog, "exportPeriod");
    auto *from = part<QDateEdit>(dialog, "exportFrom");
    auto *to = part<QDateEdit>(dialog, "exportTo");
    EXPECT_EQ(from->date(), QDate(2024, 5, 1));
    EXPECT_EQ(to->date(), QDate(2024, 5, 31));
    EXPECT_FALSE(from->isEnabled());
    EXPECT_TRUE(part<QLineEdit>(dialog, "exportFile")
                    ->text()
                    .endsWith(QStringLiteral("gst-summary_2024-05-01_2024-05-31.xlsx")));

    period->setFocus();
    // Each Down key moves the choice one entry on, so these steps rely on the order of the list.
    QTest::keyClick(period, Qt::Key_Down); // Last month
    EXPECT_EQ(from->date(), QDate(2024, 4, 1));
    EXPECT_EQ(to->date(), QDate(2024, 4, 30));
    QTest::keyClick(period, Qt::Key_Down); // This quarter
    // 20 May lies in the quarter from April to June, hence 30 June.
    EXPECT_EQ(to->date(), QDate(2024, 6, 30));
    QTest::keyClick(period, Qt::Key_Down); // Custom range
    EXPECT_TRUE(from->isEnabled());
    auto *format = part<QComboBox>(dialog, "exportFormat");
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Down);
    // Custom range starts from the quarter's dates, and the new format changes only the ending of
    // the offered name.
    EXPECT_TRUE(
        part<QLineEdit>(dialog, "exportFile")->text().endsWith(QStringLiteral("_2024-04-01_2024-06-30.csv")));
}

// A new account may have no Documents folder: the offered file must be one that can be written.
TEST_F(SalesExportTest, OffersTheHomeFolderWhenThereIsNoDocumentsFolder)
{
    const QString bare_home = QString::fromStdString(dir.file("home"));
    QDir().mkpath(bare_home);
    // Sets a variable and returns its earlier value. A null array means "not set" both as argument
    // and as result, so passing the result back restores the variable.
    const auto swap = [](const char *name, const QByteArray &value) {
        const std::optional<QByteArray> was
            = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
        return was ? *was : QByteArray();
    };
    const QByteArray home = swap("HOME", bare_home.toUtf8());
    const QByteArray documents = swap("XDG_DOCUMENTS_DIR", QByteArray());
    SalesExportDialog dialog(db.path(), QDate(2024, 5, 20));
    // Restored before the check, so a failure cannot leave the changed environment to later tests.
    // This works because the dialog picks its folder while it is constructed.
    swap("HOME", home);
    swap("XDG_DOCUMENTS_DIR", documents);
    EXPECT_EQ(QFileInfo(part<QLineEdit>(dialog, "exportFile")->text()).absolutePath(), bare_home);
}

TEST_F(SalesExportTest, EnterInTheFileFieldDoesNotExportAndTheButtonDoes)
{
    SalesExportDialog dialog(db.path(), QDate(2024, 5, 20));
    dialog.show();
    auto *report = part<QComboBox>(dialog, "exportReport");
    report->setFocus();
    QTest::keyClick(report, Qt::Key_Down); // Bill register
    auto *period = part<QComboBox>(dialog, "exportPeriod");
    period->setFocus();
    QTest::keyClick(period, Qt::Key_Down);
    // The default month, May, would leave out the bill of 30 April.
    QTest::keyClick(period, Qt::Key_Down); // This quarter: both bills
    const QString path = QString::fromStdString(dir.file("register.csv"));
    // Typed after the period is chosen, since that choice rewrites the offered name. The format
    // box is not touched: the .csv ending is enough to get CSV.
    type_file(dialog, path);
    // In a QDialog, Return in a line edit can press the default button; here it must neither start
    // an export nor close the dialog.
    QTest::keyClick(part<QLineEdit>(dialog, "exportFile"), Qt::Key_Return);
    auto *status = part<QLabel>(dialog, "exportStatus");
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(part<QPushButton>(dialog, "exportStart"), Qt::LeftButton);
    // The wait keeps the event loop running, which lets the dialog learn that the job on the other
    // thread has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 10000);
    EXPECT_EQ(status->text(), QStringLiteral("Saved 2 bills to ") + path + QStringLiteral("."));
    // The label's object name carries the outcome and no longer reads exportStatus, which is why
    // the pointer was fetched before the export.
    EXPECT_EQ(status->objectName(), QStringLiteral("statusOk"));
    const Grid rows = parse_csv(read_file(path.toStdString()).substr(3));
    // One row stands before the two bills and one after them.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0], "T-0002"); // 30 April first
    EXPECT_EQ(rows[2][0], "T-0001");
}

TEST_F(SalesExportTest, RefusalsAreShownAndNothingIsWritten)
{
    SalesExportDialog dialog(db.path(), QDate(2024, 5, 20));
    dialog.show();
    const QString path = QString::fromStdString(dir.file("report.pdf"));
    type_file(dialog, path);
    auto *status = part<QLabel>(dialog, "exportStatus");
    QTest::mouseClick(part<QPushButton>(dialog, "exportStart"), Qt::LeftButton);
    // A refusal also ends with running() false, so the same wait serves here.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 10000);
    EXPECT_EQ(status->text(), QStringLiteral("Export failed: Choose a file name ending in .xlsx or .csv."));
    EXPECT_EQ(status->objectName(), QStringLiteral("statusWarn"));
    EXPECT_FALSE(QFile::exists(path));
    // The button is enabled again, so the owner can correct the name and retry.
    EXPECT_TRUE(part<QPushButton>(dialog, "exportStart")->isEnabled());

    // A screenshot of the dialog as the owner sees it, when asked for.
    const QString shots = qEnvironmentVariable("TW_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // Replaces the refused path, and the next line clears its error, so neither appears in the
        // picture.
        type_file(dialog, QStringLiteral("/home/owner/Documents/gst-summary_2024-05-01_2024-05-31.xlsx"));
        status->clear();
        dialog.grab().save(shots + QStringLiteral("/sales_export_dialog.png"));
    }
}
