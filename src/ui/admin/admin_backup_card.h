#pragma once
// The Admin overview's "Backup" card: the second folder that receives every backup (a USB
// stick or a network share, saved on this PC only) and "Back up now". The
// folder is never looked at here: a share that is down would hang the counter, so the
// background backup finds out and says so in the status bar.

#include <QWidget>

class QLineEdit;

namespace brewnest {

class LocalDB;

class AdminBackupCard : public QWidget {
    Q_OBJECT
public:
    explicit AdminBackupCard(QWidget *parent = nullptr);

    // Fills the folder from the settings (empty without a database).
    void load(LocalDB *db);

signals:
    void back_up_requested();

private:
    void _save_folder();
    void _browse();

    LocalDB *db_ = nullptr;
    QLineEdit *folder_ = nullptr;
};

} // namespace brewnest
