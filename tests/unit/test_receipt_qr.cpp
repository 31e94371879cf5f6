// The UPI code on a printed receipt, on both routes of a print job: the printer's own QR command
// on the text route (the exact bytes), and the code drawn into the raster on the image route,
// read back from the job's raster commands by zbar's decoder, a reader we did not write.

#include "billing/receipt_text.h"
#include "services/escpos.h"
#include "services/receipt_image.h"

#include "cli_run.h"
#include "gui_app.h"
#include "temp_dir.h"

#include <QFontMetrics>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brewnest {
namespace {

using testing::run_program;

// This must match what upi_receipt feeds in, percent-encoded: the @ of the UPI ID becomes %40,
// spaces become %20 and the ampersand of the payee becomes %26. The amount has two decimals
// although the bill's total is given as 65. A change to the shop, bill number or price there has
// to be made here too.
const std::string LINK
    = "upi://pay?pa=chai.corner%40okaxis&pn=Chai%20%26%20Snacks&am=65.00&cu=INR&tn=Bill%20T-0042";

// Builds the string one push_back at a time because printer commands contain zero bytes, at which
// a plain string literal would end.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Two teas at 32.50 make the 65 that the link asks for. The item name is left to the caller
// because its script decides the route: Latin letters stay text, Tamil letters make needs_image
// true.
std::string upi_receipt(const std::string &item_name, int width)
{
    ReceiptLayout layout;
    layout.upi_vpa = "chai.corner@okaxis";
    layout.upi_payee_name = "Chai & Snacks";
    layout.width = width;
    const BillForReceipt bill { "T-0042", "2024-05-01T15:50:00",
        { { std::string("tea"), item_name, Decimal::parse("32.50"), 2 } }, Decimal(), Decimal::parse("65"),
        "upi", "" };
    return bill_receipt_text(layout, bill);
}

// The picture the job's GS v 0 commands carry, band after band, as the printer lays it down.
QImage raster_of_job(const std::string &job)
{
    const std::string header = bytes({ 0x1d, 0x76, 0x30, 0x00 });
    std::vector<QImage> bands;
    int width = 0;
    int height = 0;
    // The search resumes behind the band just read, not one byte on, so dots that happen to look
    // like a header are not taken for a new band.
    for (std::size_t at = job.find(header); at != std::string::npos; at = job.find(header, at)) {
        // The cast matters where char is signed: a size byte above 0x7f would otherwise come out
        // negative.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(job[at + i]); };
        // Both sizes are sent low byte first. The width counts bytes, so 0x30 0x00 means 48 bytes
        // or 384 dots, while the height counts rows of dots.
        const int row_bytes = byte(4) + 256 * byte(5);
        const int rows = byte(6) + 256 * byte(7);
        QImage band(row_bytes * 8, rows, QImage::Format_Grayscale8);
        band.fill(255);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < row_bytes * 8; ++x) {
                // The highest bit is the leftmost dot and a set bit prints black. Column 10, for
                // instance, is read from byte 1 of the row with mask 0x20.
                if (byte(8 + static_cast<std::size_t>(y * row_bytes + x / 8)) & (0x80 >> (x % 8)))
                    band.scanLine(y)[x] = 0;
            }
        }
        at += 8 + static_cast<std::size_t>(row_bytes) * rows;
        width = row_bytes * 8;
        height += rows;
        bands.push_back(band);
    }
    // The width comes from the last band, so the bands are taken to be equally wide. A job without
    // a raster command gives an empty picture, which decoded() reports as not written.
    QImage whole(width, height, QImage::Format_Grayscale8);
    int top = 0;
    for (const QImage &band : bands) {
        // Copied row by row because QImage pads its scan lines, so a band's rows need not lie back
        // to back in memory.
        for (int y = 0; y < band.height(); ++y)
            std::copy_n(band.constScanLine(y), width, whole.scanLine(top + y));
        top += band.height();
    }
    return whole;
}

class ReceiptQrTest : public ::testing::Test {
protected:
    // Font metrics and text drawing in Qt need a GUI application object, so it has to exist before
    // the first test of the suite runs.
    static void SetUpTestSuite() { testing::ensure_gui_app(); }

    // Gives an empty string when the program is not on the path, which the decoding tests check
    // first in order to skip.
    static QString zbarimg() { return QStandardPaths::findExecutable(QStringLiteral("zbarimg")); }

    // zbar's reading of the picture: every code it finds, one per line.
    std::string decoded(const QImage &picture)
    {
        const std::string png = dir.file("receipt.png");
        if (!picture.save(QString::fromStdString(png), "PNG"))
            return "<picture not written>";
        const testing::CliRun run = run_program(zbarimg(), { "--raw", "-q", png });
        // Failures come back as text in angle brackets, so a failed comparison shows the reason,
        // and the last test can look for the "<no code found" prefix.
        return run.status == 0 ? run.out : "<no code found: " + run.err + ">";
    }

    testing::TempDir dir;
};

// The expected job is the receipt text itself with the link cut out and the QR command put in its
// place. The line feed after the link stays, so the rows below keep their order.
TEST_F(ReceiptQrTest, TheTextRouteSendsThePrintersQrCommandInPlaceOfTheLinkRow)
{
    const std::string text = upi_receipt("MASALA TEA", 32);
    ASSERT_FALSE(needs_image(text));
    const std::size_t link_at = text.find(LINK);
    ASSERT_NE(link_at, std::string::npos);

    // The length in the store command covers the link plus the three bytes 0x31 0x50 0x30, so this
    // 89-character link gives 92. The high length byte is fixed at zero, which holds only while
    // that sum stays below 256.
    const auto qr = [&](int module_dots) {
        return bytes({ 0x1b, 0x61, 0x01 }) // centred
            + bytes({ 0x1d, 0x28, 0x6b, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00 }) // model 2
            + bytes({ 0x1d, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x43, module_dots }) // module size
            + bytes({ 0x1d, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x45, 0x31 }) // level M
            + bytes({ 0x1d, 0x28, 0x6b, static_cast<int>(LINK.size()) + 3, 0x00, 0x31, 0x50, 0x30 }) + LINK
            + bytes({ 0x1d, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x51, 0x30 }) // print
            + bytes({ 0x1b, 0x61, 0x00 }); // left again
    };
    // With true as the second argument the job ends in the cut command after the four line feeds;
    // the 80 mm job below passes false and ends with the feeds. The module size also follows the
    // paper: 6 dots on 58, 8 on 80.
    EXPECT_EQ(build_escpos(text, true, false, "58"),
        bytes({ 0x1b, 0x40 }) + text.substr(0, link_at) + qr(6) + text.substr(link_at + LINK.size())
            + "\n\n\n\n" + bytes({ 0x1d, 0x56, 0x42, 0x00 }));

    const std::string wide = upi_receipt("MASALA TEA", 48);
    const std::size_t wide_at = wide.find(LINK);
    EXPECT_EQ(build_escpos(wide, false, false, "80"),
        bytes({ 0x1b, 0x40 }) + wide.substr(0, wide_at) + qr(8) + wide.substr(wide_at + LINK.size())
            + "\n\n\n\n");
}

TEST_F(ReceiptQrTest, TheImageRouteDrawsTheCodeIntoTheRasterWhereTheLinkRowWas)
{
    if (zbarimg().isEmpty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the code cannot be decoded";
    // Each paper is paired with its column count, since the text is laid out in columns before
    // build_escpos turns it into dots.
    for (const auto &[paper, width] : { std::pair<std::string, int> { "58", 32 }, { "80", 48 } }) {
        SCOPED_TRACE(paper);
        const std::string text = upi_receipt("\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0", width);
        ASSERT_TRUE(needs_image(text));
        const std::string job = build_escpos(text, true, false, paper);
        EXPECT_EQ(job.find("upi://"), std::string::npos) << "the link is drawn, not sent as text";
        const QImage raster = raster_of_job(job);
        EXPECT_EQ(raster.width(), PAPER_DOTS.at(paper));
        EXPECT_EQ(decoded(raster), LINK + "\n");

        // Every other row keeps its line box; the code's box is as tall as the code with its margin.
        const int dots = PAPER_DOTS.at(paper);
        // This repeats the renderer's row height, line spacing times 1.25 cut to a whole number,
        // and has to change together with it.
        const int line = static_cast<int>(QFontMetrics(receipt_font(dots, width)).lineSpacing() * 1.25);
        // The text has no line feed at its end, so there is one row more than there are line
        // feeds.
        const int rows = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        // What the other rows leave over is the height of the code's box. It must exceed four text
        // rows and, the code being square, may not exceed the paper's width.
        const int code = raster.height() - (rows - 1) * line;
        EXPECT_GT(code, line * 4);
        EXPECT_LE(code, dots);
    }
}

TEST_F(ReceiptQrTest, TheRenderedReceiptDecodesToTheLinkAndAReceiptWithoutOneHasNoCode)
{
    if (zbarimg().isEmpty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the code cannot be decoded";
    const std::string text = upi_receipt("MASALA TEA", 32);
    // Checks the renderer without the printer commands around it, so a failure here and in the
    // test above points at the drawing, not at the raster bands.
    EXPECT_EQ(decoded(printed_dots(render_receipt_image(text, 384, 32))), LINK + "\n");

    // Takes out the characters of the link but leaves its line feed, so the two receipts differ in
    // nothing but the link.
    const QImage without = render_receipt_image(
        text.substr(0, text.find(LINK)) + text.substr(text.find(LINK) + LINK.size()), 384, 32);
    // Searching from position 0 accepts the text only as a prefix. A picture that could not be
    // saved gives another message and fails the test.
    EXPECT_EQ(decoded(without).rfind("<no code found", 0), 0u);
}

} // namespace
} // namespace brewnest
