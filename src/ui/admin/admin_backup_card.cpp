/*
 * Edits one stored setting, the second backup folder, and passes on the wish for an immediate
 * backup. load() supplies the database and fills the field; without a database, saving does
 * nothing. Browsing only changes the text in the field, and _save_folder() is what stores it. The
 * card runs no backup itself.
 */
#include "ui/admin/admin_backup_card.h"

#include "db/local_db.h"
#include "ui/admin/admin_widgets.h"
#include "ui/message_boxes.h"
#include "ui/theme/design.h"
#include "ui/user_action.h"
#include "workflows/backups.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace brewnest {

AdminBackupCard::AdminBackupCard(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    SectionCard card = section_card(QStringLiteral("Backup"),
        QStringLiteral("A copy of this PC's bills is saved in the backups folder beside the database at "
                       "start-up and after every counter close. Choose a second folder on a USB stick or a "
                       "network share to keep one more copy off this PC. Saved on this PC only."));
    outer->addWidget(card.card);

    auto *form = new QFormLayout;
    form->setSpacing(10);
    auto *row = new QHBoxLayout;
    folder_ = new QLineEdit;
    folder_->setObjectName(QStringLiteral("backupFolder"));
    folder_->setPlaceholderText(QStringLiteral("e.g. E:\\TilloWave backups (empty: this PC only)"));
    auto *browse = pointing_button(QStringLiteral("Browse…"), "ghostBtn");
    row->addWidget(folder_, 1);
    row->addWidget(browse);
    form->addRow(QStringLiteral("Second folder"), row);
    card.layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *now = pointing_button(QStringLiteral("Back up now"), "ghostBtn");
    auto *save = pointing_button(QStringLiteral("Save backup folder"), "adminPrimary");
    buttons->addWidget(now);
    buttons->addWidget(save);
    card.layout->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &AdminBackupCard::_browse);
    connect(save, &QPushButton::clicked, this,
        [this] { run_user_action(this, QStringLiteral("Backup"), [this] { _save_folder(); }); });
    // Only a signal: a folder that was typed but not saved is not stored by this button.
    connect(now, &QPushButton::clicked, this, &AdminBackupCard::back_up_requested);
    load(nullptr);
}

void AdminBackupCard::load(LocalDB *db)
{
    // A plain pointer that the card does not own, so the database must stay alive until another
    // load() replaces it.
    db_ = db;
    folder_->setText(db_ ? QString::fromStdString(db_->get_setting(SETTING_BACKUP_FOLDER, "")) : QString());
}

void AdminBackupCard::_browse()
{
    const QString chosen
        = QFileDialog::getExistingDirectory(this, QStringLiteral("Second backup folder"), folder_->text());
    // Cancelling gives an empty string and keeps the typed folder. Qt returns forward slashes, so
    // on Windows E:/backups is shown as E:\backups.
    if (!chosen.isEmpty())
        folder_->setText(QDir::toNativeSeparators(chosen));
}

// An empty folder is a valid value and is stored like any other. If set_setting() throws, the
// lines after it are skipped and "Saved" is not shown.
void AdminBackupCard::_save_folder()
{
    if (db_ == nullptr)
        return;
    const QString folder = folder_->text().trimmed();
    db_->set_setting(SETTING_BACKUP_FOLDER, folder.toStdString());
    folder_->setText(folder);
    show_box(this, QMessageBox::Information, QStringLiteral("Saved"),
        folder.isEmpty() ? QStringLiteral("Backups stay on this PC only.")
                         : QStringLiteral("Each backup will also be copied to %1 whenever it can be reached.")
                               .arg(folder));
}

} // namespace brewnest
