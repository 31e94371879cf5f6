/*
 * Draws receipt text as a grayscale picture and packs such a picture into printer commands.
 * render_receipt_image picks a font for the paper width, splits the text into lines, turns payment
 * links into QR pictures and paints it all from top to bottom. raster_bytes then cuts a picture
 * into bands of one bit per dot. It shares the black-or-white threshold with printed_dots, so a
 * preview made with the latter shows the same dots.
 */
#include "services/receipt_image.h"

#include "billing/upi_intent.h"
#include "core/errors.h"
#include "services/qr_code.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace brewnest {

// The label group is lazy but the amount must reach the end of the line, so "Tea  x2   40.00"
// splits into "Tea  x2" and "40.00". The label has to start with a non-blank, so an indented line
// does not match.
const char *const AMOUNT_ROW = R"(^(\S.*?)\s{2,}(\S+)$)";

namespace {

constexpr int LARGEST_PIXEL_SIZE = 30;
constexpr int SMALLEST_PIXEL_SIZE = 11;

// The printer's own QR command uses modules of 6 dots on 58 mm paper and 8 on 80 mm; the drawn
// code matches it, with smaller modules only when a long link would not fit the paper.
QImage payment_qr(const std::string &link, int dots)
{
    const QrMatrix matrix = encode_qr(link);
    // Drawn at one pixel per module, the width is the module count with the quiet zone included. A
    // code of 57 modules measures 65; on 384 dots 65 * 6 = 390 is too wide, so the loop settles on
    // 5, which makes 325.
    const int side_modules = qr_image(matrix, 1).width();
    int module = dots >= 576 ? 8 : 6;
    while (module > 1 && side_modules * module > dots)
        --module;
    return qr_image(matrix, module);
}

} // namespace

QFont receipt_font(int dots, int columns)
{
    QFont font;
    font.setFamilies(receipt_font_families());
    font.setStyleHint(QFont::Monospace);
    const QString zeros(columns, QLatin1Char('0'));
    for (int size = LARGEST_PIXEL_SIZE; size >= SMALLEST_PIXEL_SIZE; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(zeros) <= dots)
            return font;
    }
    font.setPixelSize(SMALLEST_PIXEL_SIZE);
    return font;
}

namespace {

// Draws one line in one of three ways: label left and amount right, centred when it starts with a
// space, or plain left. The amount row is tried first.
void draw_line(QPainter &painter, const QFontMetrics &metrics, const QRect &box, const QString &piece)
{
    static const QRegularExpression amount_row(
        QString::fromLatin1(AMOUNT_ROW), QRegularExpression::UseUnicodePropertiesOption);
    const QString core = piece.trimmed();
    if (core.isEmpty())
        return;

    // Trailing blanks would keep the pattern from matching, as it ends right after the amount.
    // Leading blanks stay, because they mark a centred line.
    QString line = piece;
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);

    const QRegularExpressionMatch row = amount_row.match(line);
    if (row.hasMatch()) {
        const QString amount = row.captured(2);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, amount);
        // The label gets what the amount and one blank leave over; a longer one is cut with an
        // ellipsis instead of running into the amount.
        const int room
            = box.width() - metrics.horizontalAdvance(amount) - metrics.horizontalAdvance(QLatin1Char(' '));
        painter.drawText(
            box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(row.captured(1), Qt::ElideRight, room));
    } else if (piece.startsWith(QLatin1Char(' '))) {
        // Lines centred with spaces are centred by their drawn width instead.
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, core);
    } else {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
    }
}

} // namespace

QStringList receipt_font_families()
{
    QStringList families = { QStringLiteral("Consolas"), QStringLiteral("Nirmala UI"),
        QStringLiteral("Latha"), QStringLiteral("Mangal"), QStringLiteral("Tunga") };
#ifndef _WIN32
    families << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("Noto Sans Tamil")
             << QStringLiteral("Noto Sans Devanagari") << QStringLiteral("Noto Sans Kannada");
#endif
    return families;
}

QImage render_receipt_image(const std::string &utf8, int dots, int columns)
{
    const QFont font = receipt_font(dots, columns);
    const QFontMetrics metrics(font);
    const int line_height = static_cast<int>(metrics.lineSpacing() * 1.25);

    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // A '\r' left at the end of a piece would become part of the row that is tested and encoded as
    // a payment link.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList pieces = text.split(QLatin1Char('\n'));

    // A payment link row becomes its QR code, in a box as tall as the code.
    std::vector<QImage> codes(static_cast<std::size_t>(pieces.size()));
    // The first pass makes the codes and adds up the height, since the image needs its final size
    // before painting starts. A null image in `codes` marks a text line for both passes.
    int height = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const std::string row = pieces.at(i).toStdString();
        if (is_upi_payment_link(row)) {
            try {
                codes[static_cast<std::size_t>(i)] = payment_qr(row, dots);
            } catch (const UserError &) {
                // Too long for any QR code: printed as text, so nothing else of the bill is lost.
            }
        }
        const QImage &code = codes[static_cast<std::size_t>(i)];
        height += code.isNull() ? line_height : code.height();
    }

    QImage img(dots, std::max(height, line_height), QImage::Format_Grayscale8);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int top = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QImage &code = codes[static_cast<std::size_t>(i)];
        if (code.isNull()) {
            draw_line(painter, metrics, QRect(0, top, dots, line_height), pieces.at(i));
            top += line_height;
        } else {
            painter.drawImage((dots - code.width()) / 2, top, code);
            top += code.height();
        }
    }
    // The painter has to let go of the image before it is returned.
    painter.end();
    return img;
}

QImage printed_dots(const QImage &img)
{
    QImage dots = img.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < dots.height(); ++y) {
        // scanLine detaches the copy from shared pixel data, so the caller's picture keeps its
        // gray values.
        uchar *row = dots.scanLine(y);
        for (int x = 0; x < dots.width(); ++x)
            row[x] = prints_dot(row[x]) ? 0 : 255;
    }
    return dots;
}

// Each band is an 8-byte header, with the bytes per row and the row count low byte first, followed
// by the packed rows. A picture 384 dots wide and 300 high with the default band gives bands of
// 255 and 45 rows at 48 bytes each: 300 * 48 + 2 * 8 = 14416 bytes.
std::string raster_bytes(const QImage &img, int band)
{
    // With a band of 0 the loop over `top` would never move on.
    if (band < 1)
        throw std::invalid_argument("raster band must hold at least one row");
    const QImage gray
        = img.format() == QImage::Format_Grayscale8 ? img : img.convertToFormat(QImage::Format_Grayscale8);
    const int width = gray.width();
    const int height = gray.height();
    // Rounded up to whole bytes: 390 dots take 49 bytes, and the 2 spare bits of the last one stay
    // white.
    const int row_bytes = (width + 7) / 8;

    std::string out;
    out.reserve(static_cast<std::size_t>(height) * row_bytes + (height / std::max(1, band) + 1) * 8);
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        const char header[8] = { '\x1d', 'v', '0', '\0', static_cast<char>(row_bytes % 256),
            static_cast<char>(row_bytes / 256), static_cast<char>(rows % 256),
            static_cast<char>(rows / 256) };
        out.append(header, sizeof header);
        for (int y = top; y < top + rows; ++y) {
            const uchar *pixels = gray.constScanLine(y);
            for (int byte = 0; byte < row_bytes; ++byte) {
                unsigned char bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x < width && prints_dot(pixels[x]))
                        bits |= static_cast<unsigned char>(0x80u >> bit);
                }
                out.push_back(static_cast<char>(bits));
            }
        }
    }
    return out;
}

} // namespace brewnest
