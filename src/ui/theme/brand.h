#pragma once
// The brand drawings the windows share: logo label, two-colour wordmark, window icon, and
// two hand-drawn glyphs (a picture and a person) whose geometry is exposed for checking.

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>

class QLabel;
class QWidget;

namespace brewnest {

struct PhotoGlyph {
    double pen_width;
    QRect frame;
    double radius;
    QRect sun;
    std::array<QPoint, 3> mountain;
};

struct UserGlyph {
    double pen_width;
    QRect head;
    QRect shoulders; // upper half of this ellipse; the box runs past the pixmap's bottom
};

PhotoGlyph photo_glyph(int size);
UserGlyph user_glyph(int size);

// Empty label when logo.png is missing.
QLabel *_logo_label(int height = 48);
QIcon _photo_icon(const QString &colour, int size = 22);
QPixmap _user_icon(const QString &colour, int size = 16);
QWidget *_brand_wordmark(int size = 22, bool center = false);
// Possibly empty when the icon files are missing.
QIcon app_icon();

} // namespace brewnest
