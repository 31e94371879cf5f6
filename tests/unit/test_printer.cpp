#include "services/printer.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "services/escpos.h"
#include "services/spooler.h"

#include "golden.h"
#include "gui_app.h"
#include "temp_dir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace brewnest;
using brewnest::testing::TempDir;

namespace {

class PrinterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brewnest::testing::ensure_gui_app(); }
    TempDir dir;
    LocalDB db { dir.file("brewnest.db") };
};

// Records the jobs handed over instead of sending them to a spooler.
struct RecordingSink {
    std::string printer;
    std::string job;
    int calls = 0;
    JobSink sink()
    {
        return [this](const std::string &p, const std::string &j) {
            printer = p;
            job = j;
            ++calls;
        };
    }
};

} // namespace

TEST_F(PrinterTest, PaperWidthAndColumns)
{
    EXPECT_EQ(paper_mm(nullptr), "58");
    EXPECT_EQ(receipt_columns(nullptr), 32);
    EXPECT_EQ(paper_mm(&db), "58");
    struct Case {
        std::optional<std::string> stored;
        const char *paper;
        int columns;
    } cases[] = { { "80", "80", 48 }, { "58", "58", 32 }, { "80 ", "58", 32 }, { "76", "58", 32 },
        { "", "58", 32 } };
    for (const Case &c : cases) {
        db.set_setting(SETTING_PAPER, *c.stored);
        EXPECT_EQ(paper_mm(&db), c.paper) << '"' << *c.stored << '"';
        EXPECT_EQ(receipt_columns(&db), c.columns) << '"' << *c.stored << '"';
    }
}

TEST_F(PrinterTest, Flags)
{
    EXPECT_TRUE(_flag(db, SETTING_CUT, true));
    EXPECT_FALSE(_flag(db, SETTING_DRAWER, false));
    struct Case {
        const char *stored;
        bool on;
    } cases[] = { { "1", true }, { "true", true }, { "  yes ", true }, { "0", false }, { "True", false },
        { "Yes", false }, { "on", false }, { "", false }, { "2", false } };
    for (const Case &c : cases) {
        db.set_setting(SETTING_CUT, c.stored);
        EXPECT_EQ(_flag(db, SETTING_CUT, true), c.on) << '"' << c.stored << '"';
    }
}

TEST_F(PrinterTest, NoPrinterChosen)
{
    const std::string message = "No printer selected (Admin \u2192 Receipt). Receipt saved to file.";
    RecordingSink recorder;
    for (const LocalDB *store :
        { static_cast<const LocalDB *>(nullptr), static_cast<const LocalDB *>(&db) }) {
        const PrintResult result = print_text(store, "Tea", false, recorder.sink());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, message);
        EXPECT_EQ(print_text(store, "Tea").message, message);
    }
    db.set_setting(SETTING_PRINTER, "");
    EXPECT_EQ(try_print_receipt("Tea", &db, true).message, message);
    EXPECT_EQ(recorder.calls, 0);
}

#ifndef _WIN32
TEST_F(PrinterTest, OffWindowsNothingIsSent)
{
    db.set_setting(SETTING_PRINTER, "Counter");
    for (const PrintResult &result : { print_text(&db, "Tea"), try_print_receipt("Tea", &db, true) }) {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "Printing is only supported on Windows. Receipt saved to file.");
    }
    EXPECT_FALSE(spooler_available());
    EXPECT_TRUE(list_printers().empty());
    EXPECT_THROW(send_raw("Counter", "x"), std::runtime_error);
}
#endif

TEST(Printing, JobOptionsFollowSettingsAndPayment)
{
    struct Case {
        std::optional<std::string> cut;
        std::optional<std::string> drawer;
        bool cash;
        bool expect_cut;
        bool expect_kick;
    } cases[] = {
        { std::nullopt, std::nullopt, true, true, false },
        { "0", "1", true, false, true },
        { "1", "1", false, true, false },
        { "yes", "true", true, true, true },
        { "1", "0", true, true, false },
        { "1", "", true, true, false },
    };
    for (const Case &c : cases) {
        TempDir fresh;
        LocalDB store(fresh.file("brewnest.db"));
        store.set_setting(SETTING_PRINTER, "Counter");
        if (c.cut)
            store.set_setting(SETTING_CUT, *c.cut);
        if (c.drawer)
            store.set_setting(SETTING_DRAWER, *c.drawer);
        RecordingSink recorder;
        const PrintResult result = print_text(&store, "Tea \u20b920", c.cash, recorder.sink());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.message, "Printed on Counter");
        EXPECT_EQ(recorder.printer, "Counter");
        EXPECT_EQ(recorder.job, build_escpos("Tea \u20b920", c.expect_cut, c.expect_kick));
    }
}

TEST_F(PrinterTest, PaperSettingReachesTheImageRoute)
{
    db.set_setting(SETTING_PRINTER, "Counter");
    db.set_setting(SETTING_PAPER, "80");
    RecordingSink recorder;
    ASSERT_TRUE(print_text(&db, test_page(48), false, recorder.sink()).ok);
    // GS v 0 with 72 bytes a row: 576 dots.
    EXPECT_EQ(recorder.job.substr(2, 6), std::string("\x1d\x76\x30\x00\x48\x00", 6));
}

TEST_F(PrinterTest, RefusedJobIsReportedNotRaised)
{
    db.set_setting(SETTING_PRINTER, "Kitchen");
    const JobSink refusing = [](const std::string &, const std::string &) {
        throw std::runtime_error("OpenPrinter failed (error 1801): The printer name is invalid");
    };
    const PrintResult result = print_text(&db, "Tea", false, refusing);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
        "Printer not ready (Kitchen): OpenPrinter failed (error 1801): The printer name is invalid. "
        "Receipt saved to file.");
}

TEST(TestPage, ThirtyTwoColumns)
{
    const std::string expected = "================================\n"
                                 "           TilloWave            \n"
                                 "          Printer test          \n"
                                 "================================\n"
                                 "Paper width: 58 mm (32 chars)\n"
                                 "12345678901234567890123456789012\n"
                                 "Masala Tea x2              40.00\n"
                                 "TOTAL                      40.00\n"
                                 "--------------------------------\n"
                                 "\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0 \u00b7 "
                                 "\u092e\u0938\u093e\u0932\u093e \u091a\u093e\u092f \u00b7 "
                                 "\u0cae\u0cb8\u0cbe\u0cb2\u0cbe \u0c9f\u0cc0\n"
                                 " If this line fits on one row,  \n"
                                 "  the paper width is correct.   \n"
                                 "================================";
    EXPECT_EQ(test_page(32), expected);
    EXPECT_TRUE(needs_image(test_page(32)));
}

TEST(TestPage, FortyEightColumns)
{
    const std::string page = test_page(48);
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(page.substr(start, end - start));
    rows.push_back(page.substr(start));
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[4], "Paper width: 80 mm (48 chars)");
    EXPECT_EQ(rows[5], "123456789012345678901234567890123456789012345678");
    EXPECT_EQ(rows[6], "Masala Tea x2" + std::string(25, ' ') + "     40.00");
    EXPECT_EQ(rows[12], std::string(48, '='));
}

TEST(ReceiptFile, WrittenWholeAndReplaced)
{
    TempDir dir;
    const std::string folder = dir.file("data/receipts");
    const std::string first = save_receipt_file("first\n\u20b940.00\n", folder, "T-0007");
    const std::string second = save_receipt_file("Shop\nTOTAL  \u20b920.00\n", folder, "T-0007");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second, QDir::toNativeSeparators(QString::fromStdString(folder + "/T-0007.txt")).toStdString());
#ifdef _WIN32
    EXPECT_EQ(brewnest::testing::read_file(second), "Shop\r\nTOTAL  \u20b920.00\r\n");
#else
    EXPECT_EQ(brewnest::testing::read_file(second), "Shop\nTOTAL  \u20b920.00\n");
#endif
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("T-0007.txt") });
}

TEST(ReceiptFile, Refusals)
{
    TempDir dir;
    save_receipt_file("x", dir.path(), "blocker");
    // A file stands where the folder should be.
    EXPECT_THROW(save_receipt_file("x", dir.file("blocker.txt/receipts"), "T-0001"), UserError);
    for (const char *bad : { "", ".", "..", "../T-0001", "a/b", "a\\b" })
        EXPECT_THROW(save_receipt_file("x", dir.path(), bad), UserError) << bad;
}

TEST(Spooler, PrinterNamesSortedIgnoringCaseWithoutDuplicates)
{
    EXPECT_EQ(sorted_printer_names({ "Zeta", "alpha", "Beta", "alpha" }),
        (std::vector<std::string> { "alpha", "Beta", "Zeta" }));
    EXPECT_TRUE(sorted_printer_names({}).empty());
}
