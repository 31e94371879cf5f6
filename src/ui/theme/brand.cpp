/*
 * Draws the glyphs and assembles the logo label, wordmark and window icon from asset files and
 * theme colours. Each glyph comes in two steps: a geometry function turns the pixel size into
 * rectangles and points, and an icon function strokes them onto a transparent pixmap. These
 * functions create pixmaps or widgets, so apart from the geometry they need a running
 * QApplication.
 */
#include "ui/theme/brand.h"

#include "workflows/data_paths.h"
#include "ui/theme/theme_lumo.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>

namespace brewnest {
namespace {

constexpr char BRAND_WORD[] = "TilloWave";
// Letters in the first colour: 5 of the word's 9, leaving 4 for the second. It has to change with
// the word.
constexpr int BRAND_SPLIT = 5;

QPixmap transparent_pixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Antialiased outline drawing with a round-capped pen of the glyph's colour.
void begin_glyph(QPainter &painter, const QString &colour, double width, Qt::PenJoinStyle join)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen pen { QColor(colour) };
    pen.setWidthF(width);
    pen.setJoinStyle(join);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
}

QLabel *wordmark_part(const QString &text, int size, const char *colour)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(
        QStringLiteral("font-weight: 800; font-size: %1px; background: transparent; color: %2;")
            .arg(size)
            .arg(QLatin1String(colour)));
    return label;
}

} // namespace

// Scales every part from `size`, cutting to whole pixels. For 22: the pen is 1.98 wide, the inset
// 3, the frame 16 × 16 at (3, 3), the sun 3 × 3 at (5, 5), and the mountain runs (4, 15), (9, 11),
// (17, 15). Below 18 px the pen stays at 1.6 so that the lines do not fade.
PhotoGlyph photo_glyph(int size)
{
    PhotoGlyph glyph;
    glyph.pen_width = std::max(1.6, size * 0.09);
    const int inset = static_cast<int>(size * 0.14);
    const QRect f = QRect(0, 0, size, size).adjusted(inset, inset, -inset, -inset);
    glyph.frame = f;
    glyph.radius = size * 0.14;
    const double w = f.width();
    const double h = f.height();
    glyph.sun = QRect(static_cast<int>(f.left() + w * 0.18), static_cast<int>(f.top() + h * 0.18),
        static_cast<int>(w * 0.2), static_cast<int>(h * 0.2));
    glyph.mountain = { QPoint(static_cast<int>(f.left() + w * 0.08), static_cast<int>(f.bottom() - h * 0.16)),
        QPoint(static_cast<int>(f.left() + w * 0.42), static_cast<int>(f.top() + h * 0.5)),
        QPoint(static_cast<int>(f.right() - w * 0.06), static_cast<int>(f.bottom() - h * 0.16)) };
    return glyph;
}

// For 16: the pen is 1.6, the head 5 × 5 at (5, 1), the shoulders' box 10 × 9 at (2, 8), which
// ends at 17, one pixel past the edge.
UserGlyph user_glyph(int size)
{
    UserGlyph glyph;
    glyph.pen_width = std::max(1.3, size * 0.1);
    const double head = size * 0.34;
    const int head_px = static_cast<int>(head);
    glyph.head = QRect(static_cast<int>((size - head) / 2), static_cast<int>(size * 0.12), head_px, head_px);
    glyph.shoulders = QRect(static_cast<int>(size * 0.16), static_cast<int>(size * 0.56),
        static_cast<int>(size * 0.68), static_cast<int>(size * 0.62));
    return glyph;
}

QLabel *_logo_label(int height)
{
    auto *label = new QLabel;
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    label->setAlignment(Qt::AlignCenter);
    const QString path = _asset_path(QStringLiteral("logo.png"));
    if (QFileInfo::exists(path)) {
        const QPixmap logo(path);
        // A file can exist and still not decode; the label then stays empty, as with no file.
        if (!logo.isNull())
            label->setPixmap(logo.scaledToHeight(height, Qt::SmoothTransformation));
    }
    return label;
}

QIcon _photo_icon(const QString &colour, int size)
{
    const PhotoGlyph g = photo_glyph(size);
    QPixmap pixmap = transparent_pixmap(size);
    QPainter painter(&pixmap);
    begin_glyph(painter, colour, g.pen_width, Qt::RoundJoin);
    painter.drawRoundedRect(g.frame, g.radius, g.radius);
    painter.drawEllipse(g.sun);
    painter.drawPolyline(g.mountain.data(), static_cast<int>(g.mountain.size()));
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QPixmap _user_icon(const QString &colour, int size)
{
    const UserGlyph g = user_glyph(size);
    QPixmap pixmap = transparent_pixmap(size);
    QPainter painter(&pixmap);
    // The person glyph keeps Qt's default (bevel) joins.
    begin_glyph(painter, colour, g.pen_width, Qt::BevelJoin);
    painter.drawEllipse(g.head);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 180 * 16 is the
    // upper half.
    painter.drawArc(g.shoulders, 0, 180 * 16);
    painter.end();
    return pixmap;
}

QWidget *_brand_wordmark(int size, bool center)
{
    auto *host = new QWidget;
    host->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString word = QLatin1String(BRAND_WORD);
    if (center)
        row->addStretch(1);
    // No spacing or margins between the two labels, so they read as one word.
    row->addWidget(wordmark_part(word.left(BRAND_SPLIT), size, BRAND_TILLO));
    row->addWidget(wordmark_part(word.mid(BRAND_SPLIT), size, BRAND_WAVE));
    if (center)
        row->addStretch(1);
    return host;
}

QIcon app_icon()
{
    QIcon icon;
    const QString ico = _asset_path(QStringLiteral("icon.ico"));
    if (QFileInfo::exists(ico))
        icon.addFile(ico);
    const QString png = _asset_path(QStringLiteral("icon.png"));
    if (QFileInfo::exists(png)) {
        const QPixmap source(png);
        if (!source.isNull()) {
            // Several ready sizes let Qt pick a close one instead of scaling a large picture down
            // to 16 px.
            for (int side : { 16, 24, 32, 48, 64, 128, 256 })
                icon.addPixmap(source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    return icon;
}

} // namespace brewnest
