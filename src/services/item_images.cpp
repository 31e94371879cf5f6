#include "services/item_images.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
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

// chroma() in 8 bits, for the passes below that vector units run many pixels at a time.
std::uint8_t spread_of(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<std::uint8_t>(std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)));
}

// Marks each of the n pixels of a row 1 when dark (chroma <= 22 and luma <= 36), else 0.
// Run over every pixel of a picture with a dark backdrop, so kept in 8 and 16 bits where
// vector units take many pixels at a time. Exact: a dark pixel has no component above 58
// (its luma is at least its smallest component), so clamping components to 63 keeps the
// weighted sum of every pixel that could be dark; one with a component above 63 is either
// not neutral enough or has every component above 40, a clamped sum of 41000 or more.
void mark_dark(const QRgb *row, unsigned char *marks, int n)
{
    const auto clamped
        = [](std::uint8_t v) { return static_cast<std::uint16_t>(std::min<std::uint8_t>(v, 63)); };
    for (int x = 0; x < n; ++x) {
        const auto r = static_cast<std::uint8_t>(qRed(row[x]));
        const auto g = static_cast<std::uint8_t>(qGreen(row[x]));
        const auto b = static_cast<std::uint8_t>(qBlue(row[x]));
        const std::uint8_t spread = spread_of(r, g, b);
        const auto weighted
            = static_cast<std::uint16_t>(299 * clamped(r) + 587 * clamped(g) + 114 * clamped(b));
        marks[x] = (weighted < 1000 * (DARK_MAX_LUMA + 1)) & (spread <= DARK_MAX_CHROMA);
    }
}

// Whether a pixel is a neutral tone within GRID_PIXEL_DISTANCE of its tile's colour. Run on
// every pixel of a picture with a grid, so kept branch-free in 8 and 16 bits for the vector
// units.
bool flat_tone(QRgb c, QRgb tile)
{
    const auto r = static_cast<std::uint8_t>(qRed(c));
    const auto g = static_cast<std::uint8_t>(qGreen(c));
    const auto b = static_cast<std::uint8_t>(qBlue(c));
    const auto apart = [](std::uint8_t u, std::uint8_t v) {
        return static_cast<std::uint16_t>(std::max(u, v) - std::min(u, v));
    };
    const std::uint8_t spread = spread_of(r, g, b);
    const auto gap = static_cast<std::uint16_t>(apart(r, static_cast<std::uint8_t>(qRed(tile)))
        + apart(g, static_cast<std::uint8_t>(qGreen(tile)))
        + apart(b, static_cast<std::uint8_t>(qBlue(tile))));
    return (spread <= NEUTRAL_MAX_CHROMA) & (gap < GRID_PIXEL_DISTANCE);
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
    // Filled run by run: each dark run is filled whole, then one seed per stretch of dark
    // pixels above and below it is pushed. Darkness is judged once per pixel on the colours
    // before the fill, so the filled set is exactly the dark regions that hold a corner. An
    // explicit stack: a large dark backdrop must not exhaust the call stack. Marks are bytes
    // of 1 (dark, not yet filled) and 0, so runs and stretches are found with memchr.
    std::vector<unsigned char> unfilled_dark(static_cast<std::size_t>(w) * h);
    const auto marks_of = [&](int y) { return unfilled_dark.data() + static_cast<std::size_t>(y) * w; };
    mark_dark(row_of(0), marks_of(0), w);
    mark_dark(row_of(h - 1), marks_of(h - 1), w);
    if (!marks_of(0)[0] && !marks_of(0)[w - 1] && !marks_of(h - 1)[0] && !marks_of(h - 1)[w - 1])
        return;
    for (int y = 1; y < h - 1; ++y)
        mark_dark(row_of(y), marks_of(y), w);
    // The first x from `from` below `to` whose mark is `mark`, or `to`.
    const auto find_mark = [](const unsigned char *marks, int from, int to, unsigned char mark) {
        const void *const hit = std::memchr(marks + from, mark, static_cast<std::size_t>(to - from));
        return hit ? static_cast<int>(static_cast<const unsigned char *>(hit) - marks) : to;
    };
    std::vector<std::pair<int, int>> seeds = { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } };
    while (!seeds.empty()) {
        const auto [x, y] = seeds.back();
        seeds.pop_back();
        unsigned char *const marks = marks_of(y);
        if (!marks[x])
            continue;
        int left = x;
        while (left > 0 && marks[left - 1])
            --left;
        const int end = find_mark(marks, x, w, 0);
        std::fill(row_of(y) + left, row_of(y) + end, fill_rgb);
        std::memset(marks + left, 0, static_cast<std::size_t>(end - left));
        for (const int next : { y - 1, y + 1 }) {
            if (next < 0 || next >= h)
                continue;
            const unsigned char *const next_marks = marks_of(next);
            for (int i = find_mark(next_marks, left, end, 1); i < end;) {
                seeds.push_back({ i, next });
                const int stretch_end = find_mark(next_marks, i, end, 0);
                i = find_mark(next_marks, stretch_end, end, 1);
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

        // The expected colours of a row of tiles starting with c0 and of one starting with c1,
        // so the pass over every pixel divides nothing.
        std::vector<QRgb> expected_rows[2] = { std::vector<QRgb>(static_cast<std::size_t>(w)),
            std::vector<QRgb>(static_cast<std::size_t>(w)) };
        for (int x = 0; x < w; ++x) {
            expected_rows[0][x] = expected(x, 0);
            expected_rows[1][x] = expected(x, t);
        }
        for (int y = 0; y < h; ++y) {
            const QRgb *const want = expected_rows[(y / t) % 2].data();
            QRgb *const row = pixel_at(img, 0, y);
            for (int x = 0; x < w; ++x)
                row[x] = flat_tone(row[x], want[x]) ? fill_rgb : row[x];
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
    if (opaque && scaled.format() == QImage::Format_RGB32) {
        // Copied opaque rows leave background only where the cut is smaller than the canvas.
        if (cut.size() != canvas.size())
            canvas.fill(PHOTO_BG);
        const auto row_bytes = static_cast<std::size_t>(cut.width()) * sizeof(QRgb);
        for (int y = 0; y < cut.height(); ++y) {
            std::memcpy(pixel_at(canvas, at.x(), at.y() + y),
                reinterpret_cast<const QRgb *>(scaled.constScanLine(cut.y() + y)) + cut.x(), row_bytes);
        }
    } else {
        canvas.fill(PHOTO_BG);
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
