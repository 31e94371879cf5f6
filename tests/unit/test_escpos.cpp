/*
 * Checks the byte jobs sent to a receipt printer and the pictures some of them contain. A job is
 * built from receipt text by one of two routes: text that can be reduced to plain characters is
 * sent as such, and anything else is drawn as an image and sent as raster bands. Short jobs and
 * rasters are compared byte for byte, while drawn receipts are probed for dark pixels, since exact
 * glyph shapes depend on the fonts. Tests that measure or draw text use the fixture, which sets up
 * the GUI application first; the others work on bytes or hand-filled images.
 */
#include "services/escpos.h"
#include "services/receipt_image.h"

#include "billing/receipt_text.h"
#include "core/errors.h"

#include "gui_app.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brewnest;

namespace {

// Takes ints so that values above 0x7f can be listed without a cast at each call, and builds the
// string byte by byte so that zero bytes are kept.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Follows the body in each expected job, before the cut if there is one.
const std::string FEEDS = "\n\n\n\n";
// The Tamil letters force the image route, and the double space makes the line an amount row.
const std::string TAMIL_LINE = "\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0  20.00";

class EscposTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Qt needs a GUI application object before fonts
    // can be used.
    static void SetUpTestSuite() { brewnest::testing::ensure_gui_app(); }
};

// Leftmost / rightmost column with a dark pixel in rows [top, bottom); -1 when none.
int ink_edge(const QImage &img, int top, int bottom, bool leftmost)
{
    int found = -1;
    for (int y = top; y < bottom; ++y) {
        // Reads one byte per pixel, so the image must be Grayscale8, and the caller must keep the
        // rows within its height.
        const uchar *row = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            // Below 128 counts as dark, the same limit the raster test sets for a printed dot.
            if (row[x] < 128 && (found < 0 || (leftmost ? x < found : x > found)))
                found = x;
        }
    }
    return found;
}

bool white_rows(const QImage &img, int top, int bottom)
{
    // Either edge would do here, since both are -1 exactly when no dark pixel exists.
    return ink_edge(img, top, bottom, true) < 0;
}

int line_height(int dots, int columns)
{
    // The height of one line box in the drawn receipt, cut down to whole dots: a spacing of 21
    // gives 26.25, so 26. The layout tests find line n at n times this value, so it has to stay in
    // step with the renderer.
    return static_cast<int>(QFontMetrics(receipt_font(dots, columns)).lineSpacing() * 1.25);
}

} // namespace

TEST(EscposJob, TeaRupeeJobBytes)
{
    // The rupee sign has to arrive as "Rs.", which keeps this line on the text route. The cases
    // also fix the order: reset, drawer pulse if asked for, body, feeds, and the cut last.
    const std::string body = "Tea Rs.20";
    struct Case {
        bool cut;
        bool drawer;
        std::string expected;
    } cases[] = {
        { true, false, bytes({ 0x1b, 0x40 }) + body + FEEDS + bytes({ 0x1d, 0x56, 0x42, 0x00 }) },
        { true, true,
            bytes({ 0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa }) + body + FEEDS
                + bytes({ 0x1d, 0x56, 0x42, 0x00 }) },
        { false, false, bytes({ 0x1b, 0x40 }) + body + FEEDS },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cut) + "/" + std::to_string(c.drawer));
        EXPECT_EQ(build_escpos("Tea \u20b920", c.cut, c.drawer), c.expected);
    }
}

TEST(EscposQr, Model2LevelMModuleByPaperThenStoreAndPrint)
{
    const std::string link = "upi://pay?pa=chai%40okaxis&am=65.00&cu=INR";
    // The expected sequence is model, module size, error level, store and print; only the module
    // size changes with the paper. The store length counts the data plus three bytes of the
    // command itself, here 42 + 3 = 45. Its high byte is written as a fixed 0, so this helper
    // suits data of up to 252 bytes.
    const auto job = [&](int module_dots) {
        return bytes({ 0x1d, 0x28, 0x6b, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00 }) // model 2
            + bytes({ 0x1d, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x43, module_dots })
            + bytes({ 0x1d, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x45, 0x31 }) // level M
            + bytes({ 0x1d, 0x28, 0x6b, static_cast<int>(link.size()) + 3, 0x00, 0x31, 0x50, 0x30 }) + link
            + bytes({ 0x1d, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x51, 0x30 });
    };
    EXPECT_EQ(escpos_qr(link, "58"), job(6));
    EXPECT_EQ(escpos_qr(link, "80"), job(8));

    // The store length takes both bytes once the data passes 252 bytes.
    const std::string long_data(300, 'a');
    // The three commands before the store command take 9 + 8 + 8 = 25 bytes. 300 + 3 = 303 is
    // 0x012f, sent low byte first as 2f 01.
    EXPECT_EQ(escpos_qr(long_data).substr(25, 8), bytes({ 0x1d, 0x28, 0x6b, 0x2f, 0x01, 0x31, 0x50, 0x30 }));
    // With the three extra bytes the length no longer fits in two bytes, so the call must refuse
    // it rather than send a wrapped length.
    EXPECT_THROW(escpos_qr(std::string(0xFFFF, 'a')), UserError);
}

TEST(EscposJob, RouteChoice)
{
    // Not every character outside ASCII needs a picture: the rupee sign, dashes and curly quotes
    // have plain replacements. The middle dot, the ellipsis and the accented e do not, and a
    // single one of them switches the whole text.
    struct Case {
        const char *text;
        bool image;
    } cases[] = {
        { "", false },
        { "Tea \u20b920", false },
        { "COMPLIMENTARY \u2014 No charge", false },
        { "2\u20133 \u2018a\u2019 \u201cb\u201d", false },
        { "Masala \u00b7 Tea", true },
        { "Wait\u2026", true },
        { "Caf\u00e9", true },
        { "\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0", true },
        { "\u092e\u0938\u093e\u0932\u093e \u091a\u093e\u092f", true },
        { "\u0cae\u0cb8\u0cbe\u0cb2\u0cbe", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(needs_image(c.text), c.image) << c.text;
}

TEST(EscposJob, TextRouteBody)
{
    // A CR LF pair becomes one line feed, while a lone CR, a tab and ESC each become a space. The
    // byte 0x7f passes through unchanged. Empty text still gives a reset and the feeds.
    struct Case {
        const char *text;
        const char *body;
    } cases[] = {
        { "", "" },
        { "COMPLIMENTARY \u2014 No charge", "COMPLIMENTARY - No charge" },
        { "a\u2013b \u2018q\u2019 \u201cQ\u201d", "a-b 'q' \"Q\"" },
        { "one\r\ntwo\rthree\n", "one\ntwo three\n" },
        { "a\tb\x1b@c\x7f", "a b @c\x7f" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(build_escpos(c.text, false), INIT + c.body + FEEDS) << c.text;
}

// Item names that carry printer commands: the drawer kick (ESC p) and a full cut (GS V).
TEST_F(EscposTest, ControlCharactersInNamesNeverReachThePrinter)
{
    // The shop name is a parameter because it picks the route: a plain one keeps the receipt as
    // text, one with a middle dot turns it into a picture.
    auto receipt = [](const std::string &first, const std::string &second, const std::string &shop) {
        return format_receipt(shop, "", "T-0001", "2024-05-01T10:20:30+00:00",
            { CartLine("a", first, Decimal(12)), CartLine("b", second, Decimal(12)) }, Decimal(), Decimal(24),
            "cash");
    };
    // The length is passed because the name contains a zero byte, at which a plain C string would
    // end. The literal is split before the "d" since that letter would otherwise be read as part
    // of the hex escape.
    const std::string kick("TEA\x1bp\0\x19"
                           "d",
        8);
    const std::string cut("TEA\x1dV\0X", 7);

    const std::string job = build_escpos(receipt(kick, cut, "Demo Tea Shop"), true, false);
    std::size_t cuts = 0;
    // Each search starts one byte after the last hit, so a second cut anywhere would be counted.
    // The only one allowed is the job's own, which must also be its last bytes.
    for (std::size_t at = job.find(GS + "V"); at != std::string::npos; at = job.find(GS + "V", at + 1))
        ++cuts;
    EXPECT_EQ(cuts, 1u);
    EXPECT_EQ(job.find(ESC + "p"), std::string::npos);
    EXPECT_EQ(job.substr(job.size() - CUT.size()), CUT);
    // Each control character is replaced by one space and not dropped: ESC gives the one before
    // the "p", the zero byte and 0x19 give the two after it.
    EXPECT_NE(job.find("TEA p  d x1"), std::string::npos);

    // The picture route draws the same spaces, so its raster is that of the cleaned names.
    const std::string shop = "Demo \u00b7 Tea Shop";
    EXPECT_EQ(build_escpos(receipt(kick, cut, shop), true, false),
        build_escpos(receipt("TEA p  d", "TEA V X", shop), true, false));
}

TEST_F(EscposTest, ImageRouteSendsTheWholeReceiptAsRaster)
{
    // One Tamil line is enough to send the plain lines around it as picture too.
    const std::string text = "Shop\n" + TAMIL_LINE + "\nTOTAL  20.00\n";
    for (const std::string paper : { "58", "80" }) {
        SCOPED_TRACE(paper);
        const std::string raster
            = raster_bytes(render_receipt_image(text, PAPER_DOTS.at(paper), PAPER_COLUMNS.at(paper)));
        EXPECT_EQ(build_escpos(text, true, true, paper), INIT + DRAWER_KICK + raster + FEEDS + CUT);
        // Eight dots to a byte; the header carries this width low byte first, so the byte after it
        // is 0.
        const int row_bytes = PAPER_DOTS.at(paper) / 8;
        EXPECT_EQ(raster.substr(0, 6), bytes({ 0x1d, 0x76, 0x30, 0x00, row_bytes, 0x00 }));
        // No plain text of the receipt slips into the job.
        EXPECT_EQ(build_escpos(text, false, false, paper).find("TOTAL"), std::string::npos);
    }
}

TEST(Raster, BandsOfAWhite600RowImage)
{
    QImage img(384, 600, QImage::Format_Grayscale8);
    img.fill(255);
    const std::string out = raster_bytes(img);
    const std::string full = bytes({ 0x1d, 0x76, 0x30, 0x00, 0x30, 0x00, 0xff, 0x00 });
    const std::size_t band = 255 * 48;
    // At most 255 rows go into one band, so 600 rows become 255 + 255 + 90, each with its own
    // 8-byte header. A row of 384 dots takes 48 bytes.
    ASSERT_EQ(out.size(), 3 * 8 + 600 * 48u);
    EXPECT_EQ(out.substr(0, 8), full);
    EXPECT_EQ(out.substr(8 + band, 8), full);
    EXPECT_EQ(out.substr(2 * (8 + band), 8), bytes({ 0x1d, 0x76, 0x30, 0x00, 0x30, 0x00, 0x5a, 0x00 }));
    // White is sent as zero bits, so the first non-zero byte after the first header must be the
    // start of the second header.
    EXPECT_EQ(out.find_first_not_of('\0', 8), 8 + band);
}

TEST(Raster, HeaderOf80mmBandAndSmallBands)
{
    QImage wide(576, 300, QImage::Format_Grayscale8);
    wide.fill(255);
    EXPECT_EQ(raster_bytes(wide).substr(0, 8), bytes({ 0x1d, 0x76, 0x30, 0x00, 0x48, 0x00, 0xff, 0x00 }));

    QImage small(8, 5, QImage::Format_Grayscale8);
    small.fill(0);
    const std::string header = bytes({ 0x1d, 0x76, 0x30, 0x00, 0x01, 0x00 });
    // With two rows to a band, five rows split into 2, 2 and 1, and the last header gives the rows
    // really left.
    EXPECT_EQ(raster_bytes(small, 2),
        header + bytes({ 2, 0, 0xff, 0xff }) + header + bytes({ 2, 0, 0xff, 0xff }) + header
            + bytes({ 1, 0, 0xff }));
    // A band of no rows could never use up the image, so it is rejected.
    EXPECT_THROW(raster_bytes(small, 0), std::invalid_argument);
}

TEST(Raster, BitOrderThresholdAndPartialByte)
{
    // 10 dots wide: two bytes a row, the spare low bits of the second stay 0.
    QImage img(10, 1, QImage::Format_Grayscale8);
    img.fill(255);
    uchar *row = img.scanLine(0);
    row[0] = 127; // prints
    row[1] = 128; // does not
    row[7] = 0;
    row[9] = 0;
    const std::string out = raster_bytes(img);
    // The leftmost dot is the highest bit. Dots 0 and 7 give 0x80 + 0x01 = 0x81, and dot 9 is the
    // second bit of the next byte, 0x40. The dot with value 128 stays off.
    EXPECT_EQ(out, bytes({ 0x1d, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, 0x81, 0x40 }));

    // The preview shows the same dots.
    const QImage dots = printed_dots(img);
    EXPECT_EQ(dots.constScanLine(0)[0], 0);
    EXPECT_EQ(dots.constScanLine(0)[1], 255);
    EXPECT_EQ(dots.constScanLine(0)[9], 0);
}

TEST(Raster, ConvertsOtherFormatsAndSkipsScanLinePadding)
{
    // 12 dots in Grayscale8 has 4 padding bytes per scan line; they must not show up.
    QImage img(12, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixelColor(0, 1, Qt::black);
    img.setPixelColor(11, 1, QColor(60, 60, 60));
    // The first row is blank. In the second, dot 0 gives 0x80, and dot 11 is the fourth bit of its
    // byte, 0x10; its grey of 60 is dark enough to print.
    EXPECT_EQ(raster_bytes(img), bytes({ 0x1d, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0, 0, 0x80, 0x10 }));
}

TEST_F(EscposTest, ImageHeightCountsEveryLineBox)
{
    const int lh = line_height(384, 32);
    ASSERT_GT(lh, 0);
    // A final line break opens one more box, so "a, empty, b" with a break at the end counts four,
    // while CR LF counts as a single break.
    struct Case {
        std::string text;
        int boxes;
    } cases[] = { { "\u00b7", 1 }, { "a\u00b7\nb", 2 }, { "a\u00b7\n\nb\n", 4 }, { "a\u00b7\r\nb", 2 } };
    for (const Case &c : cases) {
        const QImage img = render_receipt_image(c.text, 384, 32);
        EXPECT_EQ(img.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(img.width(), 384);
        EXPECT_EQ(img.height(), c.boxes * lh) << c.text;
    }
    const QImage img = render_receipt_image("a\u00b7\n\nb\n", 384, 32);
    // The blank boxes must lie where the text has empty lines, which the total height alone would
    // not show.
    EXPECT_FALSE(white_rows(img, 0, lh));
    EXPECT_TRUE(white_rows(img, lh, 2 * lh));
    EXPECT_FALSE(white_rows(img, 2 * lh, 3 * lh));
    EXPECT_TRUE(white_rows(img, 3 * lh, 4 * lh));
}

TEST_F(EscposTest, LineAlignment)
{
    const int dots = 384;
    const int lh = line_height(dots, 32);
    // Each line takes a different layout path: an amount row, a separator, a line with a leading
    // space, and a line without a double space.
    const QImage img = render_receipt_image("TOTAL                     40.00\n"
                                            "================================\n"
                                            "   Shop  Name\n"
                                            "Bill: T-0007 12/05/2024\n"
                                            "\u00b7",
        dots, 32);
    // Amount row: label against the left edge, amount against the right edge.
    EXPECT_LE(ink_edge(img, 0, lh, true), 3);
    EXPECT_GE(ink_edge(img, 0, lh, false), dots - 5);
    // A separator and a row without a double space are left-aligned.
    EXPECT_LE(ink_edge(img, lh, 2 * lh, true), 3);
    EXPECT_LE(ink_edge(img, 3 * lh, 4 * lh, true), 3);
    // Ending before three quarters of the width shows that single spaces do not push the last word
    // to the right edge.
    EXPECT_LT(ink_edge(img, 3 * lh, 4 * lh, false), dots * 3 / 4);
    // A line starting with a space is centred by its drawn width, double space and all.
    const int left = ink_edge(img, 2 * lh, 3 * lh, true);
    const int right = ink_edge(img, 2 * lh, 3 * lh, false);
    EXPECT_NEAR((left + right) / 2.0, dots / 2.0, 4.0);
}

TEST_F(EscposTest, LongLabelIsElidedAndAmountStaysWhole)
{
    const int dots = 384;
    const QImage alone = render_receipt_image("X  40.00\n\u00b7", dots, 32);
    const QImage crowded
        = render_receipt_image("Special masala ginger cardamom tea with extra milk  40.00\n\u00b7", dots, 32);
    const int lh = line_height(dots, 32);
    // Only the right half is searched, so that the "X" on the left is not taken for the amount.
    // The copy counts its columns from 0, so half the width is added back.
    const int amount_left = ink_edge(alone.copy(dots / 2, 0, dots / 2, lh), 0, lh, true) + dots / 2;
    // The amount's pixels are the same as when the label is short.
    EXPECT_EQ(crowded.copy(amount_left - 2, 0, dots - amount_left + 2, lh),
        alone.copy(amount_left - 2, 0, dots - amount_left + 2, lh));
    // The shortened label keeps clear of the amount.
    const QImage label_part = crowded.copy(0, 0, amount_left - 2, lh);
    // A result of -1 would mean that the label had vanished altogether instead of being shortened.
    EXPECT_GE(ink_edge(label_part, 0, lh, false), 0);
    const int gap = amount_left - ink_edge(label_part, 0, lh, false);
    EXPECT_GE(gap, QFontMetrics(receipt_font(dots, 32)).horizontalAdvance(QLatin1Char(' ')) / 2);
}

TEST_F(EscposTest, FontFillsTheColumnsWithoutClipping)
{
    for (const auto &[dots, columns] : { std::pair { 384, 32 }, std::pair { 576, 48 } }) {
        const QFont font = receipt_font(dots, columns);
        const QFontMetrics metrics(font);
        const QString zeros(columns, QLatin1Char('0'));
        EXPECT_LE(metrics.horizontalAdvance(zeros), dots);
        // The font must be the largest that fits, so one pixel more has to overflow the paper. At
        // 30 pixels this is not asked, as a size at that limit may leave room to spare.
        if (font.pixelSize() < 30) {
            QFont bigger = font;
            bigger.setPixelSize(font.pixelSize() + 1);
            EXPECT_GT(QFontMetrics(bigger).horizontalAdvance(zeros), dots);
        }
    }
    // Too many columns for the paper: 11 px is the floor.
    EXPECT_EQ(receipt_font(100, 48).pixelSize(), 11);
}

TEST_F(EscposTest, IndianScriptsHaveRealGlyphs)
{
    // Shaped through a text layout, no glyph may be the missing-glyph box (index 0).
    const QFont font = receipt_font(384, 32);
    for (const char *text :
        { "\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0", "\u092e\u0938\u093e\u0932\u093e \u091a\u093e\u092f",
            "\u0cae\u0cb8\u0cbe\u0cb2\u0cbe \u0c9f\u0cc0", "TOTAL Rs.40.00 \u20b9" }) {
        // The layout shapes the text and may take glyphs from fallback fonts, so one line can come
        // back as several runs, each with a font of its own.
        QTextLayout layout(QString::fromUtf8(text), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Without any runs the loop below would check nothing and the test would pass.
        ASSERT_FALSE(runs.isEmpty()) << text;
        for (const QGlyphRun &run : runs) {
            for (quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << text << " in " << run.rawFont().familyName().toStdString();
        }
    }
}
