/*
 * Checks how a product photo becomes a square picture on a plain background, and how it is stored,
 * shown as a thumbnail and removed. Preparation scales and crops the source, fills dark areas
 * joined to the corners, then flattens a drawn transparency grid. The last two passes edit the
 * image in place and are tested both alone and through the whole chain, because their order
 * changes the result. Pictures are mostly generated here, so exact pixel counts can be expected;
 * after JPEG storage a small tolerance is allowed.
 */
#include "services/item_images.h"

#include "gui_app.h"
#include "photo_cases.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace brewnest;
using brewnest::testing::TempDir;

namespace {

// The background as a QRgb with full alpha, which is what pixel() returns for an RGB32 image, so
// the two can be compared with ==.
const QRgb BG = qRgb(0xF0, 0xF5, 0xFB);

class ItemImagesTest : public ::testing::Test {
protected:
    // QPixmap and QPainter rely on a GUI application, so it is ensured once before the first test
    // of the suite.
    static void SetUpTestSuite() { brewnest::testing::ensure_gui_app(); }
    // GoogleTest builds a new fixture object for each test, so files from one test do not show up
    // in the next.
    TempDir dir;
};

QImage solid(int w, int h, QColor colour)
{
    // A new QImage holds uninitialised pixels until it is filled.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

void fill_rect(QImage &img, const QRect &rect, QColor colour)
{
    // The painter ends when it goes out of scope at return, before the caller reads the pixels.
    QPainter painter(&img);
    painter.fillRect(rect, colour);
}

// Tiles of `tile` pixels in two tones, as image editors show transparency.
QImage grid(int size, int tile, QColor a, QColor b)
{
    QImage img(size, size, QImage::Format_RGB32);
    // The tile at the origin has tone a, and an odd sum of tile indices gives b. With 8 px tiles,
    // (9, 1) lies in tile (1, 0) and so gets b.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.setPixel(x, y, ((x / tile + y / tile) % 2 == 0 ? a : b).rgb());
    return img;
}

int count_pixels(const QImage &img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == colour;
    return n;
}

// The tolerance is inclusive and applies to each channel on its own; it is meant for pixels that
// went through lossy JPEG.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(PhotoMeasures, LumaChromaDistanceNeutral)
{
    // The luma values fit weights of 0.299, 0.587 and 0.114 rounded down: pure green comes to
    // 149.685 and is expected as 149. Chroma is the largest component minus the smallest, and 18
    // is the last neutral value: (100, 110, 118) passes and (100, 110, 119) does not.
    struct Case {
        QColor colour;
        int luma;
        int chroma;
        bool neutral;
    } cases[] = {
        { QColor(0, 0, 0), 0, 0, true },
        { QColor(255, 255, 255), 255, 0, true },
        { QColor(255, 0, 0), 76, 255, false },
        { QColor(0, 255, 0), 149, 255, false },
        { QColor(0, 0, 255), 29, 255, false },
        { QColor(100, 110, 118), 107, 18, true },
        { QColor(100, 110, 119), 108, 19, false },
        { QColor(0xF0, 0xF5, 0xFB), 244, 11, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        EXPECT_EQ(_luma(c.colour), c.luma);
        EXPECT_EQ(_chroma(c.colour), c.chroma);
        EXPECT_EQ(_is_neutral(c.colour), c.neutral);
    }
    // The distance adds up the absolute differences of the channels: 30 + 10 + 0 = 40, and at most
    // 3 x 255 = 765.
    EXPECT_EQ(_color_dist(QColor(10, 20, 30), QColor(40, 10, 30)), 40);
    EXPECT_EQ(_color_dist(Qt::black, Qt::white), 765);
    EXPECT_EQ(PHOTO_BG, QColor(QStringLiteral("#F0F5FB")));
}

TEST_F(ItemImagesTest, TallPictureKeepsItsMiddleRows)
{
    // Red follows the source row, so each output row shows which source row it came from.
    QImage tall(300, 600, QImage::Format_RGB32);
    // Red climbs about 0.43 a row, so the tolerance of 3 used below equals about seven source
    // rows. Green 100 and blue 200 keep the chroma at 100 or more, so neither background pass
    // touches these pixels.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 300; ++x)
            tall.setPixel(x, y, qRgb(y * 255 / 599, 100, 200));
    const QImage photo = prepare_product_image(tall, 320);
    ASSERT_EQ(photo.size(), QSize(320, 320));
    EXPECT_EQ(photo.format(), QImage::Format_RGB32);
    // Scaled to 320 x 640, rows 160..479 are kept: source rows 150..449.
    for (const auto &[out_row, source_row] :
        { std::pair { 2, 152 }, std::pair { 160, 300 }, std::pair { 317, 447 } })
        EXPECT_NEAR(qRed(photo.pixel(160, out_row)), source_row * 255 / 599, 3) << out_row;
}

TEST_F(ItemImagesTest, TransparentPictureBecomesBackground)
{
    QImage clear(200, 150, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const std::string png = dir.file("clear.png");
    ASSERT_TRUE(clear.save(QString::fromStdString(png)));

    // The count covers the whole square, so the 200 x 150 shape may not leave bars of another
    // colour.
    EXPECT_EQ(count_pixels(prepare_product_image(clear, 320), BG), 320 * 320);

    const std::string jpeg = dir.file("photos/item_images/a.jpg");
    // The destination folders are not made by the test, so saving has to create them. A PNG goes
    // in and a JPEG must come out.
    ASSERT_TRUE(save_resized_image(png, jpeg));
    QImageReader reader(QString::fromStdString(jpeg));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage stored = reader.read();
    EXPECT_EQ(stored.size(), QSize(MAX_IMAGE_SIZE, MAX_IMAGE_SIZE));
    // JPEG may shift the colour slightly, hence the tolerance instead of an exact match.
    EXPECT_TRUE(near(stored.pixel(0, 0), BG, 3));
    EXPECT_TRUE(near(stored.pixel(160, 160), BG, 3));

    const std::optional<QPixmap> thumb = product_thumb_pixmap(jpeg, 112);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->size(), QSize(112, 112));
}

TEST_F(ItemImagesTest, BlackBackdropReachingTheCornersIsFilled)
{
    QImage img = solid(320, 320, Qt::black);
    const QColor product(200, 120, 40);
    fill_rect(img, QRect(80, 80, 160, 160), product);
    fill_rect(img, QRect(140, 140, 40, 40), Qt::black); // a hole inside the product: kept
    // Columns 60 to 99 straddle the product's left edge at 80. Luma 25 and chroma 10 count as
    // dark, so the fill walks along this strip as far as (90, 160), inside the product's square.
    fill_rect(img, QRect(60, 150, 40, 20), QColor(30, 25, 20)); // dark product part joined to the black
    _flood_fill_dark_corners(img, PHOTO_BG);

    EXPECT_EQ(img.pixel(0, 0), BG);
    EXPECT_EQ(img.pixel(319, 319), BG);
    EXPECT_EQ(img.pixel(79, 79), BG);
    EXPECT_EQ(img.pixel(90, 160), BG); // joined to the backdrop, so filled too
    EXPECT_EQ(img.pixel(100, 100), product.rgb());
    EXPECT_EQ(img.pixel(160, 160), qRgb(0, 0, 0));
    // The 1600 pixels of the enclosed hole are all the black that may remain, so no part of the
    // backdrop was skipped.
    EXPECT_EQ(count_pixels(img, qRgb(0, 0, 0)), 40 * 40);
}

TEST_F(ItemImagesTest, DarkFillBoundaries)
{
    // Both limits are inclusive: (44, 35, 22) has luma 36.209, cut to 36, and chroma 22. The near
    // misses break one limit each: grey 37 has chroma 0, and (23, 0, 0) has luma 6.
    struct Case {
        const char *name;
        QColor corner;
        bool filled;
    } cases[] = {
        { "luma 36, chroma 22", QColor(44, 35, 22), true },
        { "luma 37", QColor(37, 37, 37), false },
        { "chroma 23", QColor(23, 0, 0), false },
        { "white", Qt::white, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the table itself: a case marked as filled must really be within the luma limit.
        // For the others 255 lets any value pass.
        ASSERT_LE(_luma(c.corner), c.filled ? 36 : 255);
        QImage img = solid(40, 40, c.corner);
        _flood_fill_dark_corners(img, PHOTO_BG);
        EXPECT_EQ(count_pixels(img, BG), c.filled ? 40 * 40 : 0);
    }
    // A dark region cut off from the corners by a brighter ring stays dark.
    QImage ringed = solid(60, 60, Qt::black);
    fill_rect(ringed, QRect(10, 10, 40, 40), Qt::white);
    fill_rect(ringed, QRect(20, 20, 20, 20), Qt::black);
    _flood_fill_dark_corners(ringed, PHOTO_BG);
    EXPECT_EQ(count_pixels(ringed, qRgb(0, 0, 0)), 20 * 20);
}

TEST_F(ItemImagesTest, DarkFillJudgesEveryColourByLumaAndChroma)
{
    // Every colour with components up to 79 (a dark one has none above 58) and a coarse sweep
    // of the rest, each between two black rows that a black first column joins to the corners:
    // filled exactly when its luma is at most 36 and its chroma at most 22.
    std::vector<QRgb> colours;
    for (int r = 0; r < 80; ++r)
        for (int g = 0; g < 80; ++g)
            for (int b = 0; b < 80; ++b)
                colours.push_back(qRgb(r, g, b));
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                colours.push_back(qRgb(r, g, b));
    // There are 80 x 80 x 80 + 16 x 16 x 16 = 516096 colours. Rounding up gives 646 rows of 800,
    // so the image is 801 x 1293.
    const int per_row = 800;
    const int rows = static_cast<int>(colours.size() + per_row - 1) / per_row;
    QImage img = solid(1 + per_row, 2 * rows + 1, Qt::black);
    // Colours go on odd rows from column 1 on, so index 800 lands at (1, 3). The black row above
    // or below reaches a pixel whatever its neighbours in the row are.
    const auto place = [per_row](std::size_t i) {
        return QPoint(1 + static_cast<int>(i % per_row), 2 * static_cast<int>(i / per_row) + 1);
    };
    for (std::size_t i = 0; i < colours.size(); ++i)
        img.setPixel(place(i), colours[i]);
    _flood_fill_dark_corners(img, PHOTO_BG);

    int wrong = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const QColor colour(colours[i]);
        const bool dark = _luma(colour) <= 36 && _chroma(colour) <= 22;
        // No test colour equals the background, so finding the background here means the pixel was
        // filled. The counter rises for each mismatch, but only the first five are printed.
        if ((img.pixel(place(i)) == BG) != dark && ++wrong <= 5)
            ADD_FAILURE() << colour.name().toStdString() << (dark ? " is dark" : " is not dark");
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ItemImagesTest, LargeDarkPictureFillsWithoutRecursion)
{
    // One connected area of a million dark pixels: a fill that called itself once per pixel could
    // run out of stack.
    QImage img = solid(1000, 1000, QColor(5, 5, 5));
    _flood_fill_dark_corners(img, PHOTO_BG);
    EXPECT_EQ(count_pixels(img, BG), 1000 * 1000);
}

TEST_F(ItemImagesTest, WhitePictureStaysWhite)
{
    // A single tone must not be taken for a two-tone grid.
    const QImage photo = prepare_product_image(solid(400, 400, Qt::white), 320);
    EXPECT_EQ(count_pixels(photo, qRgb(255, 255, 255)), 320 * 320);
}

TEST_F(ItemImagesTest, TransparencyGridIsFlattened)
{
    const QColor white(255, 255, 255);
    const QColor light(204, 204, 204);
    // The refused cases fail for different reasons. White and 246 are only 3 x 9 = 27 apart,
    // against 153 for white and 204. The coloured tiles have chroma 55 and 50, well above the
    // neutral limit of 18.
    struct Case {
        const char *name;
        int size;
        int tile;
        QColor a, b;
        bool found;
    } cases[] = {
        { "8 px white and light grey", 320, 8, white, light, true },
        { "10 px tiles after 8 fails", 320, 10, white, light, true },
        { "16 px tiles at card size", 112, 16, white, light, true },
        { "4 px tiles", 320, 4, white, light, true },
        { "tones 27 apart", 320, 8, white, QColor(246, 246, 246), false },
        { "coloured tiles", 320, 8, QColor(255, 200, 200), QColor(200, 150, 150), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = grid(c.size, c.tile, c.a, c.b);
        const QColor product(200, 60, 40);
        // With 16 px tiles at size 112 the product covers 56 to 75 and hides one of the 25 sampled
        // tile corners, (64, 64). 24 / 25 = 0.96 match, which is still enough for a grid.
        fill_rect(img, QRect(c.size / 2, c.size / 2, 20, 20), product);
        _flatten_checkerboard(img, PHOTO_BG);
        EXPECT_EQ(img.pixel(1, 1) == BG, c.found);
        // The first pixel lies in an a tile and this one in a b tile, so both tones must be
        // replaced.
        EXPECT_EQ(img.pixel(c.tile + 1, 1) == BG, c.found);
        EXPECT_EQ(img.pixel(c.size / 2 + 5, c.size / 2 + 5), product.rgb());
        if (c.found) {
            EXPECT_EQ(count_pixels(img, BG), c.size * c.size - 20 * 20);
        }
    }
}

TEST_F(ItemImagesTest, GridPassJudgesEveryPixelByChromaAndDistance)
{
    // 8 px tiles of two slightly tinted greys whose corners make the grid; every other pixel is
    // its tile's tone moved by up to 12 in each component, all such moves on both tiles. A pixel
    // becomes background exactly when its chroma is at most 18 and its distance to its tile's
    // tone below 32.
    const QRgb tones[2] = { qRgb(230, 236, 226), qRgb(188, 192, 200) };
    // A component can move by -12 to 12, which is 25 steps, so a tone has 25 x 25 x 25 = 15625
    // possible moves.
    const int side = 320, tile = 8, reach = 12, span = 2 * reach + 1;
    QImage img(side, side, QImage::Format_RGB32);
    int moves[2] = { 0, 0 };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int parity = (x / tile + y / tile) % 2;
            const QRgb tone = tones[parity];
            // The tile corners keep the exact tones because detection samples them; moved corners
            // could hide the grid or shift the tones it finds.
            if (x % tile == 0 && y % tile == 0) {
                img.setPixel(x, y, tone);
                continue;
            }
            const int move = moves[parity]++ % (span * span * span);
            // The move number is read as three base-25 digits, one per channel, and 12 is taken
            // off each: move 0 is (-12, -12, -12) and move 1 is (-11, -12, -12). The tones lie
            // between 188 and 236, so no component leaves 0 to 255.
            img.setPixel(x, y,
                qRgb(qRed(tone) + move % span - reach, qGreen(tone) + move / span % span - reach,
                    qBlue(tone) + move / (span * span) - reach));
        }
    }
    // Makes sure that all moves occurred on both tones; otherwise the check below would cover less
    // than it claims.
    ASSERT_GE(std::min(moves[0], moves[1]), span * span * span);
    // QImage shares its data until one copy is written to, so this one keeps the original pixels
    // while the pass edits img.
    const QImage before = img;
    _flatten_checkerboard(img, PHOTO_BG);

    int wrong = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QColor colour(before.pixel(x, y));
            const QColor tone(tones[(x / tile + y / tile) % 2]);
            // On the first tone a move of (11, 10, 10) is at distance 31 with chroma 10 and is
            // flattened; (12, 10, 10) is at distance 32 and must stay.
            const bool flat = _chroma(colour) <= 18 && _color_dist(colour, tone) < 32;
            const QRgb want = flat ? BG : colour.rgb();
            if (img.pixel(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << colour.name().toStdString() << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ItemImagesTest, GridDetectionSamplesOnlyTheFirstFiveTiles)
{
    // At card size 112 and 16 px tiles, samples stop below 80: the rest may be anything.
    QImage img = grid(112, 16, Qt::white, QColor(204, 204, 204));
    // Five tiles of 16 px end at 80, so these two bands begin just outside the sampled area.
    fill_rect(img, QRect(80, 0, 32, 112), QColor(200, 60, 40));
    fill_rect(img, QRect(0, 80, 112, 32), QColor(200, 60, 40));
    _flatten_checkerboard(img, PHOTO_BG);
    EXPECT_EQ(img.pixel(20, 20), BG);

    // Five of the 25 tile corners spoiled: 20 / 25 is below 0.82, so no grid.
    QImage spoiled = grid(112, 16, Qt::white, QColor(204, 204, 204));
    // Spoils the first pixel of five neighbouring tiles in the third tile row, at x = 0, 16, 32,
    // 48 and 64. Nothing else changes, so the refusal hangs on the samples alone.
    for (int i = 0; i < 5; ++i)
        spoiled.setPixel(16 * i, 32, qRgb(200, 60, 40));
    _flatten_checkerboard(spoiled, PHOTO_BG);
    EXPECT_EQ(count_pixels(spoiled, BG), 0);
}

TEST_F(ItemImagesTest, GridTestRunsAfterTheDarkFill)
{
    // A dark grid with a black tile in the corner: the fill takes the corner tile first.
    const QImage photo = prepare_product_image(grid(320, 8, QColor(0, 0, 0), QColor(60, 60, 60)), 320);
    EXPECT_EQ(photo.pixel(1, 1), BG);
    EXPECT_EQ(photo.pixel(9, 1), qRgb(60, 60, 60));
}

// The stored results were prepared from the same generated pictures before preparation was
// made faster; every pixel must stay as it was.
TEST_F(ItemImagesTest, PreparedPicturesStayPixelForPixelAsTheyWere)
{
    for (const auto &photo : brewnest::testing::photo_cases()) {
        for (const int side : brewnest::testing::PREPARED_SIDES) {
            const QString name
                = QStringLiteral("%1-%2.png").arg(QString::fromStdString(photo.name)).arg(side);
            // The loaded PNG may use another pixel format, so it is converted before the
            // comparison. A missing file stays null through the conversion and is caught by the
            // assertion that follows.
            const QImage expected = QImage(QStringLiteral(TW_FIXTURES_DIR "/photos/") + name)
                                        .convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(expected.isNull()) << name.toStdString();
            const QImage prepared = prepare_product_image(photo.picture, side);
            EXPECT_EQ(prepared.format(), QImage::Format_RGB32) << name.toStdString();
            EXPECT_TRUE(prepared == expected) << name.toStdString();
        }
    }
}

TEST_F(ItemImagesTest, UnreadablePicturesAreRefused)
{
    const std::string corrupt = dir.file("corrupt.jpg");
    QFile file(QString::fromStdString(corrupt));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text opens with the JPEG start marker, so a check of the first bytes alone would accept
    // it; the refusal has to come from decoding.
    file.write("\xff\xd8\xff\xe0 not really a jpeg");
    file.close();
    // A header claiming 60000 x 60000 pixels with no data behind it.
    const std::string hostile = dir.file("huge.ppm");
    QFile huge(QString::fromStdString(hostile));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // At four bytes a pixel the claimed size would need 14.4 GB, so the call has to return false
    // instead of trying to hold such a picture.
    huge.write("P6\n60000 60000\n255\n\x01\x02\x03");
    huge.close();

    for (const std::string &source : { corrupt, hostile, dir.file("missing.png") }) {
        SCOPED_TRACE(source);
        const std::string dest = dir.file("new_folder/x.jpg");
        EXPECT_FALSE(save_resized_image(source, dest));
        // A refused source must leave nothing behind, not even the destination folder.
        EXPECT_FALSE(QDir(QString::fromStdString(dir.file("new_folder"))).exists());
        EXPECT_FALSE(product_thumb_pixmap(source, 112).has_value());
    }
}

TEST_F(ItemImagesTest, RemoveImageFile)
{
    const std::string path = dir.file("a.jpg");
    ASSERT_TRUE(solid(10, 10, Qt::red).save(QString::fromStdString(path), "JPEG"));
    remove_image_file(path);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    // The file is already gone by now; removing it again is not an error, so callers need not
    // check first.
    EXPECT_NO_THROW(remove_image_file(path));
}
