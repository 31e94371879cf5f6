// tillowave-cli escpos, print, test-page, render and photo, run as the built program.

#include "cli_run.h"
#include "golden.h"
#include "loopback_printer.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <fstream>

using brewnest::testing::CliRun;
using brewnest::testing::LoopbackPrinter;
using brewnest::testing::read_file;
using brewnest::testing::RefusingPort;
using brewnest::testing::TempDir;

namespace {

// The input defaults to empty, for commands that read from a file or need no text.
CliRun run_cli(const std::vector<std::string> &args, const std::string &input = {})
{
    return brewnest::testing::run_program(QStringLiteral(TILLOWAVE_CLI), args, input);
}

std::string write_file(const TempDir &dir, const std::string &name, const std::string &content)
{
    const std::string path = dir.file(name);
    // The stream is a temporary, closed when the statement ends, so the program started afterwards
    // reads the complete file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

const std::string TEA_JOB = "\x1b@Tea Rs.20\n\n\n\n";
// The length is given because the sequence ends in a zero byte, which the plain string constructor
// would take as the terminator. KICK has a zero in the middle and needs its length for the same
// reason.
const std::string CUT("\x1d\x56\x42\x00", 4);
const std::string KICK("\x1b\x70\x00\x19\xfa", 5);

} // namespace

TEST(CliOutput, EscposJobOfStandardInputOrAFile)
{
    TempDir dir;
    const std::string in = write_file(dir, "tea.txt", "Tea \u20b920");
    // The second case shows that --no-cut drops only the trailing CUT. In the third, the drawer
    // bytes go after the two opening bytes and before the text, and the 80 mm paper leaves the
    // text bytes as they are.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string job;
    } cases[] = {
        { { "escpos" }, "Tea \u20b920", TEA_JOB + CUT },
        { { "escpos", "--no-cut", "--in", in }, "", TEA_JOB },
        { { "escpos", "--drawer", "--paper", "80", "--in", in }, "",
            TEA_JOB.substr(0, 2) + KICK + TEA_JOB.substr(2) + CUT },
    };
    for (const Case &c : cases) {
        const CliRun run = run_cli(c.args, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.job);
    }

    const std::string out = dir.file("job.bin");
    const CliRun to_file = run_cli({ "escpos", "--in", in, "--out", out });
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    // With --out the job goes to the file alone, so standard output must be empty.
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_file(out), TEA_JOB + CUT);

    // An Indian-script receipt goes out as raster, 72 bytes a row on 80 mm paper.
    const CliRun raster
        = run_cli({ "escpos", "--paper", "80" }, "\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0  20.00");
    EXPECT_EQ(raster.status, 0) << raster.err;
    // The length 8 keeps the zero bytes. The row width is stored low byte first: 0x48 0x00 is 72
    // bytes, and at eight dots a byte that makes 576 dots.
    EXPECT_EQ(raster.out.substr(0, 8), std::string("\x1b\x40\x1d\x76\x30\x00\x48\x00", 8));
}

// The same job escpos writes, sent to a network printer the way the POS sends bills.
TEST(CliOutput, PrintSendsTheJobToANetworkPrinter)
{
    TempDir dir;
    const std::string in = write_file(dir, "tea.txt", "Tea \u20b920");
    LoopbackPrinter printer;
    const CliRun run = run_cli({ "print", "--printer", printer.target(), "--drawer", "--in", in });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Printed on 127.0.0.1:" + std::to_string(printer.port()) + "\n");
    // The job is looked up at index 1, the second connection, and must match the escpos output
    // with a drawer kick and cut byte for byte.
    EXPECT_EQ(printer.connections(2).at(1), TEA_JOB.substr(0, 2) + KICK + TEA_JOB.substr(2) + CUT);

    // Kept alive until the run below is over, since the expected message names its port.
    RefusingPort gone;
    const CliRun refused
        = run_cli({ "print", "--printer", "socket://127.0.0.1:" + std::to_string(gone.port()) }, "Tea");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
        "tillowave-cli: print: Printer 127.0.0.1:" + std::to_string(gone.port())
            + " refused the connection.\n");
}

TEST(CliOutput, TestPageText)
{
    const CliRun narrow = run_cli({ "test-page" });
    EXPECT_EQ(narrow.status, 0);
    // 33 characters are the 32-column rule plus its newline, so the default page is the 58 mm one.
    EXPECT_EQ(narrow.out.substr(0, 33), std::string(32, '=') + "\n");
    EXPECT_NE(narrow.out.find("\nPaper width: 58 mm (32 chars)\n"), std::string::npos);
    const CliRun wide = run_cli({ "test-page", "--columns", "48" });
    EXPECT_EQ(wide.status, 0);
    EXPECT_NE(wide.out.find("\nPaper width: 80 mm (48 chars)\n"), std::string::npos);
    // The last 50 characters are a newline, 48 equals signs and the final newline, so the closing
    // rule stands on a line of its own.
    EXPECT_EQ(wide.out.substr(wide.out.size() - 50), "\n" + std::string(48, '=') + "\n");
}

TEST(CliOutput, RenderWritesTheReceiptImage)
{
    TempDir dir;
    // Two newlines split this text into three lines, the last of them empty, which is why the
    // image height must divide by three.
    const std::string in
        = write_file(dir, "r.txt", "Shop\n\u092e\u0938\u093e\u0932\u093e \u091a\u093e\u092f  30.00\n");
    // Each paper width has a fixed number of dots: 384 is 48 bytes of eight dots, and 576 is 72.
    for (const auto &[paper, dots] : { std::pair { "58", 384 }, std::pair { "80", 576 } }) {
        const std::string png = dir.file(std::string("r") + paper + ".png");
        const CliRun run = run_cli({ "render", "--paper", paper, "--in", in, "--out", png });
        EXPECT_EQ(run.status, 0) << run.err;
        QImageReader reader(QString::fromStdString(png));
        EXPECT_EQ(reader.format(), "png");
        const QImage img = reader.read();
        EXPECT_EQ(img.width(), dots);
        EXPECT_EQ(img.height() % 3, 0) << "three line boxes";
        // Only printed and unprinted dots.
        const QImage gray = img.convertToFormat(QImage::Format_Grayscale8);
        // Gathers the result over all pixels, so a bad image gives one failure instead of
        // thousands. Grayscale8 stores one byte a pixel, which makes indexing the scan line by x
        // correct.
        bool two_tone = true;
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < gray.width(); ++x)
                two_tone = two_tone && (gray.constScanLine(y)[x] == 0 || gray.constScanLine(y)[x] == 255);
        EXPECT_TRUE(two_tone);
    }
}

TEST(CliOutput, PhotoWritesTheSquareJpeg)
{
    TempDir dir;
    // The source is neither square nor as large as 320 on either side, so the expected size shows
    // both the squaring and the enlarging.
    QImage source(300, 200, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    source.fill(QColor(200, 120, 40));
    const std::string src = dir.file("tea.png");
    ASSERT_TRUE(source.save(QString::fromStdString(src)));
    const std::string dest = dir.file("item_images/i1.jpg");
    const CliRun run = run_cli({ "photo", src, dest });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(QImageReader(QString::fromStdString(dest)).size(), QSize(320, 320));
}

TEST(CliOutput, ErrorsPrintOneLineOnStderrAndExit2)
{
    TempDir dir;
    const std::string broken = write_file(dir, "broken.png", "not a picture");
    // Paper 76 and 40 columns are plausible numbers but not supported sizes, so they must be
    // refused rather than rounded to the nearest one.
    const std::vector<std::string> cases[] = {
        { "photo", broken, dir.file("out.jpg") },
        { "photo", dir.file("missing.png") },
        { "escpos", "--paper", "76" },
        { "escpos", "--in", dir.file("missing.txt") },
        { "test-page", "--columns", "40" },
        { "render", "--in", broken },
        { "print", "--in", dir.file("missing.txt") },
        { "print", "--printer", "socket://no printer" },
    };
    for (const auto &args : cases) {
        const CliRun run = run_cli(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "");
        // Ends the test before size() - 1 could wrap around on an empty string and make the next
        // check pass.
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // The loop checks only the form of the errors, so the first case runs once more to pin the
    // exact wording, with the program and command names in front.
    EXPECT_EQ(run_cli({ "photo", broken, dir.file("out.jpg") }).err,
        "tillowave-cli: photo: Could not read image file\n");
}
