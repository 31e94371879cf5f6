#include "services/item_images.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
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

    // An explicit stack: a large dark backdrop must not exhaust the call stack.
    std::vector<char> visited(static_cast<std::size_t>(w) * h, 0);
    std::vector<std::pair<int, int>> stack = { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } };
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x < 0 || y < 0 || x >= w || y >= h)
            continue;
        char &mark = visited[static_cast<std::size_t>(y) * w + x];
        if (mark)
            continue;
        mark = 1;
        QRgb *pixel = pixel_at(img, x, y);
        if (chroma(*pixel) > DARK_MAX_CHROMA || luma(*pixel) > DARK_MAX_LUMA)
            continue;
        *pixel = fill_rgb;
        stack.push_back({ x + 1, y });
        stack.push_back({ x - 1, y });
        stack.push_back({ x, y + 1 });
        stack.push_back({ x, y - 1 });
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
    const QImage source
        = img.format() == QImage::Format_ARGB32 ? img : img.convertToFormat(QImage::Format_ARGB32);
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = std::max(0, (scaled.width() - size) / 2);
    const int y = std::max(0, (scaled.height() - size) / 2);
    const QImage cut = scaled.copy(x, y, std::min(size, scaled.width()), std::min(size, scaled.height()));

    QImage canvas(size, size, QImage::Format_RGB32);
    canvas.fill(PHOTO_BG);
    {
        QPainter painter(&canvas);
        painter.drawImage((size - cut.width()) / 2, (size - cut.height()) / 2, cut);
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
