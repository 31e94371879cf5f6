#include "ui/message_boxes.h"

#include "services/receipt_image.h"

#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

namespace brewnest {
namespace {

// At least fifteen lines of a bill and its totals show without scrolling; a longer receipt
// grows the box up to a whole 80 mm receipt of a big order, as far as the screen allows.
constexpr int FEWEST_ROWS = 16;
constexpr int MOST_ROWS = 32;
constexpr int RECEIPT_COLUMNS = 48;
constexpr int RECEIPT_PIXEL_SIZE = 13;
// The box's own text and buttons above and below the receipt.
constexpr int BOX_CHROME = 220;

QFont receipt_screen_font()
{
    QFont font;
    font.setFamilies(receipt_font_families());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(RECEIPT_PIXEL_SIZE);
    return font;
}

} // namespace

void show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool confirm(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void show_receipt_box(QWidget *parent, const QString &title, const QString &text, const QString &receipt)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(receipt);
    if (auto *details = box.findChild<QTextEdit *>()) {
        details->setFont(receipt_screen_font());
        details->setLineWrapMode(QTextEdit::NoWrap);
        const QFontMetrics metrics(details->font());
        const int frame
            = 2 * (details->frameWidth() + static_cast<int>(details->document()->documentMargin()));
        const int rows
            = std::clamp(static_cast<int>(receipt.count(QLatin1Char('\n'))) + 1, FEWEST_ROWS, MOST_ROWS);
        int height = metrics.lineSpacing() * rows + frame;
        if (const QScreen *screen = box.screen())
            height = std::min(height, screen->availableGeometry().height() - BOX_CHROME);
        details->setFixedHeight(std::max(height, metrics.lineSpacing() * FEWEST_ROWS + frame));
        details->setMinimumWidth(metrics.horizontalAdvance(QString(RECEIPT_COLUMNS, QLatin1Char('0'))) + frame
            + details->verticalScrollBar()->sizeHint().width());
    }
    box.exec();
}

} // namespace brewnest
