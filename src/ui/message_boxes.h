#pragma once
// Message boxes whose text is shown as it stands: names, paths and service messages from
// outside never turn into markup. The receipt box shows the receipt in the receipt's own font.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace brewnest {

void show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

// A Yes/No question with No as the default; true only for Yes.
bool confirm(QWidget *parent, const QString &title, const QString &text);

// `text` above; the receipt behind "Show Details…", monospaced so amounts and rules line up,
// and tall enough for a whole bill.
void show_receipt_box(QWidget *parent, const QString &title, const QString &text, const QString &receipt);

} // namespace brewnest
