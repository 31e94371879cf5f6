// The Admin overview's backup parts: the last backup on the overview, the second folder saved
// from the Backup card, and "Back up now".

#include "admin_fixture.h"
#include "manual_clock.h"
#include "modal_answers.h"
#include "temp_dir.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "ui/admin/admin_page.h"
#include "workflows/backups.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace brewnest::testing {
namespace {

// An owner's Admin page on a fresh database. No service is started for the address it is bound to,
// so the tests rest on local data alone.
class BackupCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the expected "10:00" the same on a machine in another time zone.
        qputenv("TZ", "UTC");
        page.set_actor_role("owner");
        page.bind(
            std::make_shared<ApiClient>(std::string("http://127.0.0.1:9"), std::string("tok")), "S1", &db);
    }
    QString overview_value(int row) const
    {
        // Counts the "kvValue" labels from zero across the whole page, so a row added before the
        // wanted one shifts the index.
        return page.findChildren<QLabel *>(QStringLiteral("kvValue")).at(row)->text();
    }

    // The page is declared last so that it is destroyed before the database it was given, and the
    // database before its clock and folder.
    TempDir dir;
    ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB db { dir.file("pos/brewnest.db"), &clock };
    ModalAnswers answers;
    AdminPage page;
};

TEST_F(BackupCardTest, TheOverviewShowsTheLastBackupOnceOneIsRecorded)
{
    constexpr int LAST_BACKUP_ROW = 5;
    // With no backup recorded the row shows an em dash.
    EXPECT_EQ(overview_value(LAST_BACKUP_ROW), QStringLiteral("\u2014"));

    BackupReport report;
    report.file_name = "brewnest-20240501-153000.db";
    report.taken_at = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
    // 3 * 1024 * 1024 / 2 is 1572864 bytes, shown as "1.5 MB" at 1024 * 1024 bytes to the
    // megabyte.
    report.bytes = 3 * 1024 * 1024 / 2;
    report.places = { "/data/backups", "E:\\TilloWave" };
    record_last_backup(db, report);
    page.refresh_overview(); // as the window does once a backup finished
    EXPECT_EQ(overview_value(LAST_BACKUP_ROW),
        QStringLiteral("1 May 2024, 10:00 \u00b7 1.5 MB \u00b7 /data/backups and E:\\TilloWave"));
}

TEST_F(BackupCardTest, TheSecondFolderIsSavedTrimmedAndBackUpNowAsksForARun)
{
    auto *folder = child<QLineEdit>(page, "backupFolder");
    folder->clear();
    // The outer spaces must be trimmed, while the tags are part of the name and must come back
    // unchanged in the setting and the message.
    QTest::keyClicks(folder, QStringLiteral("  /media/usb/<b>shop</b>  "));
    QTest::keyClick(folder, Qt::Key_Return);
    EXPECT_EQ(db.get_setting(SETTING_BACKUP_FOLDER, "<missing>"), "<missing>") << "Enter saves nothing";

    answers.box();
    QTest::mouseClick(button_with_text(page, QStringLiteral("Save backup folder")), Qt::LeftButton);
    // A window is recorded in seen() before its handler leaves the queue, so once idle() is true
    // the box can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.idle(); }, 5000));
    EXPECT_EQ(db.get_setting(SETTING_BACKUP_FOLDER, ""), "/media/usb/<b>shop</b>");
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text,
        QStringLiteral(
            "Each backup will also be copied to /media/usb/<b>shop</b> whenever it can be reached."));

    // A refresh shows the saved folder again after an unsaved edit.
    folder->setText(QStringLiteral("/elsewhere"));
    page.refresh(true);
    EXPECT_EQ(folder->text(), QStringLiteral("/media/usb/<b>shop</b>"));

    // The spy must be connected before the click. The page only emits the signal, and nothing here
    // carries out a backup.
    QSignalSpy requested(&page, &AdminPage::back_up_requested);
    QTest::mouseClick(button_with_text(page, QStringLiteral("Back up now")), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
}

} // namespace
} // namespace brewnest::testing
