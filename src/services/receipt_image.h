#pragma once
// The image route of a print job: receipt text drawn with system fonts into a grayscale
// picture as wide as the print head, and that picture as ESC/POS raster commands.
// Drawing needs a QGuiApplication.

#include <QFont>
#include <QImage>
#include <QStringList>

#include <string>

namespace brewnest {

// A label and an amount separated by two or more blanks; the amount is the last word.
extern const char *const AMOUNT_ROW;

// Monospaced Latin first, then faces covering Tamil, Devanagari and Kannada; Qt takes each
// glyph from the first family that has it. Off Windows the Noto faces stand in.
QStringList receipt_font_families();

// The font of receipt images: the largest pixel size from 30 down to 11 at which `columns`
// zeros fit in `dots`, else 11.
QFont receipt_font(int dots, int columns);

// Format_Grayscale8, `dots` wide, one line box per LF-separated piece of the text; a piece that is
// a UPI payment link is drawn as its QR code instead, centred, in a box of the code's height.
QImage render_receipt_image(const std::string &utf8, int dots, int columns);

// A thermal head prints a dot where the gray value is below 128.
constexpr bool prints_dot(uchar gray)
{
    return gray < 128;
}

// The picture as the printer puts it on paper: every pixel black or white.
QImage printed_dots(const QImage &img);

// GS v 0 commands in bands of at most `band` rows; a dot prints where gray is below 128.
std::string raster_bytes(const QImage &img, int band = 255);

} // namespace brewnest
