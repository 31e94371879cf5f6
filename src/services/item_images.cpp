#include "services/item_images.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace brewnest {

const QColor PHOTO_BG(0xF0, 0xF5, 0xFB);

namespace {

// Room for a 64-megapixel photo in 32 bits; anything bigger is refused by the decoder
// before it allocates, so a hostile header cannot exhaust memory.
constexpr int PICTURE_ALLOCATION_LIMIT_MB = 256;

constexpr int DARK_MAX_CHROMA = 22;
constexpr int DARK_MAX_LUMA = 36;
constexpr int NEUTRAL_MAX_CHROMA = 18;
constexpr int GRID_MIN_TONE_DISTANCE = 28;
constexpr int GRID_SAMPLE_DISTANCE = 36;
constexpr double GRID_MIN_MATCH_RATIO = 0.82;
constexpr int GRID_PIXEL_DISTANCE = 32;
constexpr int GRID_TILE_SIZES[] = { 8, 10, 16, 4 };

int luma(QRgb c)
{
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

int chroma(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return std::max({ r, g, b }) - std::min({ r, g, b });
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

bool neutral(QRgb c)
{
    return chroma(c) <= NEUTRAL_MAX_CHROMA;
}

// The passes write pixels through scan lines, which needs a 32-bit layout.
void ensure_32_bit(QImage &img)
{
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
}

QRgb *pixel_at(QImage &img, int x, int y)
{
    return reinterpret_cast<QRgb *>(img.scanLine(y)) + x;
}

// Whether Qt's smooth scaling of an ARGB32 picture of `from` to cover `side` averages areas, as
// it does for any 32-bit RGB picture, rather than painting bilinearly: a reduction of more
// than half, or a picture of a megapixel or more.
bool scaled_by_averaging(const QSize &from, int side)
{
    const QSize to = from.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    return to.width() * 2 < from.width() || to.height() * 2 < from.height()
        || static_cast<qint64>(from.width()) * from.height() >= (1 << 20);
}

// A picture the owner picked; null when unreadable or too big to decode safely.
QImage read_picture(const std::string &path)
{
    QImageReader::setAllocationLimit(PICTURE_ALLOCATION_LIMIT_MB);
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

} // namespace

int _luma(const QColor &colour)
{
    return luma(colour.rgb());
}

int _chroma(const QColor &colour)
{
    return chroma(colour.rgb());
}

int _color_dist(const QColor &a, const QColor &b)
{
    return distance(a.rgb(), b.rgb());
}

bool _is_neutral(const QColor &colour)
{
    return neutral(colour.rgb());
}

void _flood_fill_dark_corners(QImage &img, const QColor &fill)
{
    const int w = img.width();
    const int h = img.height();
    if (w <= 0 || h <= 0)
        return;
    ensure_32_bit(img);
    const QRgb fill_rgb = fill.rgb();
    uchar *const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    const auto row_of = [bits, stride](int y) { return reinterpret_cast<QRgb *>(bits + y * stride); };
    const auto dark = [](QRgb c) { return chroma(c) <= DARK_MAX_CHROMA && luma(c) <= DARK_MAX_LUMA; };
    if (!dark(row_of(0)[0]) && !dark(row_of(0)[w - 1]) && !dark(row_of(h - 1)[0])
        && !dark(row_of(h - 1)[w - 1]))
        return;

    // Filled run by run: each dark run is filled whole, then one seed per stretch of dark
    // pixels above and below it is pushed. Darkness is judged once per pixel on the colours
    // before the fill, so the filled set is exactly the dark regions that hold a corner. An
    // explicit stack: a large dark backdrop must not exhaust the call stack.
    std::vector<char> unfilled_dark(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb *const row = row_of(y);
        char *const marks = &unfilled_dark[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            marks[x] = dark(row[x]);
    }
    const auto open = [&](int x, int y) { return unfilled_dark[static_cast<std::size_t>(y) * w + x] != 0; };
    std::vector<std::pair<int, int>> seeds = { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } };
    while (!seeds.empty()) {
        const auto [x, y] = seeds.back();
        seeds.pop_back();
        if (!open(x, y))
            continue;
        int left = x;
        while (left > 0 && open(left - 1, y))
            --left;
        int right = x;
        while (right + 1 < w && open(right + 1, y))
            ++right;
        QRgb *const row = row_of(y);
        char *const marks = &unfilled_dark[static_cast<std::size_t>(y) * w];
        for (int i = left; i <= right; ++i) {
            row[i] = fill_rgb;
            marks[i] = 0;
        }
        for (const int next : { y - 1, y + 1 }) {
            if (next < 0 || next >= h)
                continue;
            bool in_stretch = false;
            for (int i = left; i <= right; ++i) {
                const bool candidate = open(i, next);
                if (candidate && !in_stretch)
                    seeds.push_back({ i, next });
                in_stretch = candidate;
            }
        }
    }
}

void _flatten_checkerboard(QImage &img, const QColor &fill)
{
    const int w = img.width();
    const int h = img.height();
    if (w < 16 || h < 16)
        return;
    ensure_32_bit(img);
    const QRgb fill_rgb = fill.rgb();

    for (const int t : GRID_TILE_SIZES) {
        const QRgb c0 = *pixel_at(img, 0, 0);
        const QRgb c1 = *pixel_at(img, std::min(t, w - 1), 0);
        if (!neutral(c0) || !neutral(c1) || distance(c0, c1) < GRID_MIN_TONE_DISTANCE)
            continue;
        const auto expected = [&](int x, int y) { return (x / t + y / t) % 2 == 0 ? c0 : c1; };

        int samples = 0;
        int matches = 0;
        for (int y = 0; y < std::min(h, 5 * t); y += t) {
            for (int x = 0; x < std::min(w, 5 * t); x += t) {
                ++samples;
                if (distance(*pixel_at(img, x, y), expected(x, y)) < GRID_SAMPLE_DISTANCE)
                    ++matches;
            }
        }
        if (samples == 0 || static_cast<double>(matches) / samples < GRID_MIN_MATCH_RATIO)
            continue;

        for (int y = 0; y < h; ++y) {
            QRgb *row = pixel_at(img, 0, y);
            for (int x = 0; x < w; ++x) {
                if (neutral(row[x]) && distance(row[x], expected(x, y)) < GRID_PIXEL_DISTANCE)
                    row[x] = fill_rgb;
            }
        }
        return;
    }
}

QImage prepare_product_image(const QImage &img, int size)
{
    // An opaque picture that Qt scales by averaging scales as 32-bit RGB: the same pixels as
    // through ARGB32, without the premultiplying round trip or the painter's blending of a
    // picture that has nothing to blend.
    const bool opaque = !img.hasAlphaChannel() && scaled_by_averaging(img.size(), size);
    const QImage::Format working = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    const QImage source = img.format() == working ? img : img.convertToFormat(working);
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect cut(std::max(0, (scaled.width() - size) / 2), std::max(0, (scaled.height() - size) / 2),
        std::min(size, scaled.width()), std::min(size, scaled.height()));
    const QPoint at((size - cut.width()) / 2, (size - cut.height()) / 2);

    QImage canvas(size, size, QImage::Format_RGB32);
    canvas.fill(PHOTO_BG);
    if (opaque && scaled.format() == QImage::Format_RGB32) {
        const auto row_bytes = static_cast<std::size_t>(cut.width()) * sizeof(QRgb);
        for (int y = 0; y < cut.height(); ++y) {
            std::memcpy(pixel_at(canvas, at.x(), at.y() + y),
                reinterpret_cast<const QRgb *>(scaled.constScanLine(cut.y() + y)) + cut.x(), row_bytes);
        }
    } else {
        QPainter painter(&canvas);
        painter.drawImage(at, scaled, cut);
    }
    _flood_fill_dark_corners(canvas, PHOTO_BG);
    _flatten_checkerboard(canvas, PHOTO_BG);
    return canvas;
}

bool save_resized_image(const std::string &source, const std::string &dest)
{
    const QImage picture = read_picture(source);
    if (picture.isNull())
        return false;
    const QString target = QString::fromStdString(dest);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // Written beside the target and renamed over it: a card never reads half a photo.
    QSaveFile file(target);
    return file.open(QIODevice::WriteOnly)
        && prepare_product_image(picture, MAX_IMAGE_SIZE).save(&file, "JPEG", 90) && file.commit();
}

std::optional<QPixmap> product_thumb_pixmap(const std::string &path, int size)
{
    const QImage picture = read_picture(path);
    if (picture.isNull())
        return std::nullopt;
    return QPixmap::fromImage(prepare_product_image(picture, size));
}

void remove_image_file(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (file.exists() && !file.remove())
        throw std::runtime_error("Could not delete " + path + ": " + file.errorString().toStdString());
}

} // namespace brewnest
