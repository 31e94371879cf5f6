// The window's backups: the start-up backup and the one after every counter close reach the
// status bar and the Admin overview, and a close the cashier cancels takes none.

#include "admin_fixture.h"
#include "modal_answers.h"
#include "shell_fixture.h"

#include "ui/admin/admin_page.h"
#include "ui/billing/more_menu.h"
#include "ui/day/counter_close.h"
#include "workflows/backup_rotation.h"
#include "workflows/backups.h"

#include <QSignalSpy>
#include <QTest>

namespace brewnest::testing {
namespace {

// The fixture signs in through a scripted server, so each test starts with an open window whose
// Admin page already exists.
class WindowBackupTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The answers go in before the window opens and signs in, because sign_in() consumes the
        // login answer.
        ShellTest::SetUp();
        server.answer(
            "POST", "/api/v1/shops/S1/counter-close/sync", ScriptedAnswer::json(200, R"({"ok": true})"));
        answer_login("owner"); // the Admin tab is bound for owners and managers
        open_window();
        sign_in();
    }
    QString last_backup_shown() const
    {
        // Index 5 depends on the order of the kvValue labels on the Admin page; a row added above
        // it shifts the index.
        return window->findChild<AdminPage *>()
            ->findChildren<QLabel *>(QStringLiteral("kvValue"))
            .at(5)
            ->text();
    }
    void close_counter(bool save)
    {
        // The answer is queued before the signal below opens the dialog, since a modal dialog
        // would keep the emit from returning.
        answers.then([save](QWidget *modal) {
            auto *dialog = qobject_cast<CounterCloseDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            if (!save) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit *>(QStringLiteral("closeCounted"))->setText(QStringLiteral("120"));
            dialog->findChild<QPushButton *>(QStringLiteral("closeSave"))->click();
        });
        emit window->findChild<MoreMenuPopup *>()->close_clicked();
    }
    std::vector<std::string> backups() const
    {
        return list_backups(backup_folder_beside(db->path()), "brewnest");
    }
};

TEST_F(WindowBackupTest, StartUpAndEachSavedCloseBackUpOffTheGuiThread)
{
    // The spy exists before the backup starts, so a quick finish cannot be missed.
    QSignalSpy finished(&window->backups(), &BackupScheduler::finished);
    window->backups().back_up_at_start_up();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("Backup saved: ") + QString::fromStdString(backups()[0]));
    EXPECT_TRUE(
        last_backup_shown().endsWith(QString::fromStdString(" · " + backup_folder_beside(db->path()))))
        << last_backup_shown().toStdString();

    close_counter(false);
    // An unwanted backup would need time to finish, so the count is read after 200 ms.
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 1) << "a cancelled close takes no backup";

    close_counter(true);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Backup saved: brewnest-"))) << status().toStdString();
    // "Backup saved: " is 14 characters long, so mid(14) leaves the bare file name to compare with
    // the database record.
    EXPECT_EQ(QString::fromStdString(last_backup(*db)->file_name), status().mid(14));
}

} // namespace
} // namespace brewnest::testing
