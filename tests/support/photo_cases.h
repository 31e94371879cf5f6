/*
 * Builds the named pictures one after another and returns them by value. Four of them share a
 * lambda that draws a shaded disc over a backdrop colour passed in for each pixel, so the backdrop
 * and the size set those cases apart. The others compute their colours from the coordinates or
 * fill the image. The pixel format is part of each case, and it decides whether setPixel is given
 * a plain colour, a premultiplied one or a palette index.
 */
#pragma once
// Generated pictures of every kind photo preparation meets: opaque photos on black backdrops,
// transparency, baked-in grids, other pixel formats, odd and tiny sizes. Drawn pixel by pixel,
// so every run and machine makes the same pixels.

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace brewnest::testing {

struct PhotoCase {
    std::string name;
    QImage picture;
};

inline std::vector<PhotoCase> photo_cases()
{
    std::vector<PhotoCase> cases;
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The top byte is used
    // because the low bits of such a sequence repeat after short periods; the result is 0 to 255.
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24);
    };
    // A round product with a soft rim on a backdrop.
    const auto product = [](int w, int h, int x, int y, QRgb backdrop) {
        // Comparing squared distances avoids a square root. At 1200x900 the radius r is 300, so
        // the body reaches to 296 and the rim fills the last 4 pixels.
        const int dx = x - w / 2, dy = y - h / 2;
        const int r = std::min(w, h) / 3;
        const int d2 = dx * dx + dy * dy;
        if (d2 < (r - 4) * (r - 4))
            return qRgb(190, 120 + (x * 60) / w, 50 + (y * 90) / h);
        if (d2 < r * r)
            return qRgb(90, 60, 30);
        return backdrop;
    };

    // The backdrop is near black rather than flat: each channel is 0 to 7.
    QImage black(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < black.height(); ++y)
        for (int x = 0; x < black.width(); ++x)
            black.setPixel(x, y, product(1200, 900, x, y, qRgb(noise() % 8, noise() % 8, noise() % 8)));
    cases.push_back({ "black_backdrop_1200x900", black });

    // Over a megapixel but reduced less than twofold to 320.
    QImage wide(2000, 520, QImage::Format_RGB32);
    // 2000 x 520 is 1,040,000 pixels, and 520 / 320 is about 1.6. The backdrop alternates every
    // three columns: x 0 to 2 is dark grey, 3 to 5 is black.
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            wide.setPixel(x, y, product(2000, 520, x, y, (x / 3) % 2 ? qRgb(0, 0, 0) : qRgb(30, 30, 30)));
    cases.push_back({ "wide_2000x520", wide });

    // Alpha climbs along the diagonals and falls from 255 back to 0. This format is not
    // premultiplied, so fully transparent pixels still carry a colour.
    QImage tall(300, 600, QImage::Format_ARGB32);
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x)
            tall.setPixel(x, y, qRgba((x * 255) / 300, 200, (y * 255) / 600, (x + y) % 256));
    cases.push_back({ "alpha_ramp_300x600", tall });

    QImage checker(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < checker.height(); ++y)
        for (int x = 0; x < checker.width(); ++x) {
            // Adding the tile indices makes neighbours differ: (8, 0) gives 1 and is grey, (8, 8)
            // gives 2 and is white.
            const QRgb tile = (x / 8 + y / 8) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(204, 204, 204);
            checker.setPixel(x, y, product(640, 480, x, y, tile));
        }
    cases.push_back({ "grid8_640x480", checker });

    QImage grid10(500, 500, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grid10.height(); ++y)
        for (int x = 0; x < grid10.width(); ++x) {
            const QRgb tile = (x / 10 + y / 10) % 2 == 0 ? qRgb(250, 250, 250) : qRgb(190, 190, 190);
            grid10.setPixel(x, y, product(500, 500, x, y, tile));
        }
    cases.push_back({ "grid10_premultiplied_500x500", grid10 });

    QImage half(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x) {
            // Dividing by 399, the last column, makes alpha reach both 0 and 255. The colours are
            // scaled by it because the format holds premultiplied values: at x = 200, a is 127 and
            // green is 160 * 127 / 255 = 79.
            const int a = (x * 255) / 399;
            half.setPixel(x, y, qRgba((30 * a) / 255, (160 * a) / 255, (90 * a) / 255, a));
        }
    cases.push_back({ "half_transparent_400x300", half });

    // The colour terms stay in range at this size: red peaks at 40 + 2 * 99 = 238 and green
    // bottoms at 200 - 2 * 79 = 42. A larger picture would need other factors.
    QImage small(100, 80, QImage::Format_RGB888);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, x % 10 < 5 ? qRgb(0, 0, 0) : qRgb(40 + 2 * x, 200 - 2 * y, 90));
    cases.push_back({ "stripes_rgb888_100x80", small });

    QImage grey(320, 320, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.setPixel(x, y, qRgb(x * 255 / 319, x * 255 / 319, x * 255 / 319));
    cases.push_back({ "grey_ramp_320", grey });

    // In this format setPixel takes a palette index, so the colour table is filled first. The odd
    // width also means that rows end in padding bytes.
    QImage indexed(257, 129, QImage::Format_Indexed8);
    for (int i = 0; i < 256; ++i)
        indexed.setColor(i, qRgb(i, 255 - i, (i * 7) % 256));
    // x / 16 * 16 rounds down to a multiple of 16, so x = 37, y = 5 gives index 37; the modulo
    // keeps it inside the 256 colours.
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, static_cast<uint>((x / 16 * 16 + y) % 256));
    cases.push_back({ "indexed_257x129", indexed });

    QImage tiny(3, 2, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so the fill is needed before the single red pixel
    // is set.
    tiny.fill(qRgb(0, 0, 0));
    tiny.setPixel(1, 1, qRgb(220, 40, 40));
    cases.push_back({ "tiny_3x2", tiny });

    // Every pixel is opaque although the format has an alpha channel.
    QImage line(1, 1000, QImage::Format_ARGB32);
    for (int y = 0; y < line.height(); ++y)
        line.setPixel(0, y, qRgba(y % 256, 128, 255 - y % 256, 255));
    cases.push_back({ "line_1x1000", line });

    // Diagonal runs of 40-pixel squares, one in five slightly lighter, leave no bright area
    // anywhere.
    QImage dark(900, 1200, QImage::Format_RGB32);
    for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x)
            dark.setPixel(x, y, (x / 40 + y / 40) % 5 == 0 ? qRgb(20, 20, 24) : qRgb(12, 14, 10));
    cases.push_back({ "dark_all_over_900x1200", dark });
    return cases;
}

// Sides the photos are prepared at: the stored photo and the card thumbnail.
inline const int PREPARED_SIDES[] = { 320, 112 };

} // namespace brewnest::testing
