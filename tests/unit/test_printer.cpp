#include "services/printer.h"

#include "core/errors.h"
#include "db/local_db.h"
#include "services/escpos.h"
#include "services/network_printer.h"
#include "services/spooler.h"

#include "golden.h"
#include "gui_app.h"
#include "loopback_printer.h"
#include "temp_dir.h"
#include "test_http_server.h"

#include <QDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace brewnest;
using brewnest::testing::LoopbackPrinter;
using brewnest::testing::RefusingPort;
using brewnest::testing::TempDir;

namespace {

// The queue test expects this path word for word in its message, so nothing may ever listen there.
const char *const UNREACHABLE_CUPS = "/nonexistent/tillowave-test-cups.sock";

class PrinterTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The final 1 in setenv replaces a CUPS_SERVER
    // that is already set in the environment.
    static void SetUpTestSuite()
    {
        brewnest::testing::ensure_gui_app();
        // No test reaches a CUPS server of this machine.
        setenv("CUPS_SERVER", UNREACHABLE_CUPS, 1);
    }
    // The folder is declared before the database, so it is created first and destroyed last, after
    // the database in it has closed.
    TempDir dir;
    LocalDB db { dir.file("brewnest.db") };
};

// Two ESC/POS real-time status requests, DLE EOT 2 and DLE EOT 4, sent back to back. This is why
// the simulated printers answer with a pair of bytes.
const std::string PROBE("\x10\x04\x02\x10\x04\x04", 6);

} // namespace

TEST_F(PrinterTest, PaperWidthAndColumns)
{
    // Without a store the narrow paper applies, the same as for a store with nothing set.
    EXPECT_EQ(paper_mm(nullptr), "58");
    EXPECT_EQ(receipt_columns(nullptr), 32);
    EXPECT_EQ(paper_mm(&db), "58");
    // Only the exact text "80" selects the wide paper; "80 " with a trailing space falls back to
    // 58 mm and 32 columns like any unknown value.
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
    // Nothing is stored yet, so the default passed in comes back.
    EXPECT_TRUE(_flag(db, SETTING_CUT, true));
    EXPECT_FALSE(_flag(db, SETTING_DRAWER, false));
    // On means "1", "true" or "yes" in lower case, with surrounding spaces ignored. Anything else
    // stored is off, even though the default here is true; an empty string counts as off and not
    // as unset.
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
    for (const LocalDB *store : { static_cast<const LocalDB *>(nullptr), static_cast<const LocalDB *>(&db) })
        EXPECT_EQ(print_text(store, "Tea").message, message);
    // A stored empty name is treated like no choice at all, and try_print_receipt gives the same
    // message as print_text.
    db.set_setting(SETTING_PRINTER, "");
    const PrintResult result = try_print_receipt("Tea", &db, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, message);
}

TEST(Printing, JobOptionsFollowSettingsAndPayment)
{
    // The cut is on and the drawer off when nothing is stored. The kick needs both the drawer
    // setting and a cash payment, so the third case, with the drawer at "1" but no cash, cuts
    // without opening it.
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
        // A new database for each case keeps the settings of the previous one out, so an unset
        // option really is unset.
        TempDir fresh;
        LocalDB store(fresh.file("brewnest.db"));
        LoopbackPrinter printer;
        store.set_setting(SETTING_PRINTER, printer.target());
        if (c.cut)
            store.set_setting(SETTING_CUT, *c.cut);
        if (c.drawer)
            store.set_setting(SETTING_DRAWER, *c.drawer);
        const PrintResult result = print_text(&store, "Tea \u20b920", c.cash);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.message, "Printed on 127.0.0.1:" + std::to_string(printer.port()));
        // The status question on a connection of its own, then exactly the job.
        EXPECT_EQ(printer.connections(2),
            (std::vector<std::string> { PROBE, build_escpos("Tea \u20b920", c.expect_cut, c.expect_kick) }));
    }
}

TEST_F(PrinterTest, PaperSettingReachesTheImageRoute)
{
    LoopbackPrinter printer;
    db.set_setting(SETTING_PRINTER, printer.target());
    db.set_setting(SETTING_PAPER, "80");
    // The test page has lines in Indian scripts, which send it down the image route; plain text
    // would not show the paper width in the bytes.
    ASSERT_TRUE(print_text(&db, test_page(48), false).ok);
    const std::vector<std::string> got = printer.connections(2);
    ASSERT_EQ(got.size(), 2u);
    // GS v 0 with 72 bytes a row: 576 dots.
    EXPECT_EQ(got[1].substr(2, 6), std::string("\x1d\x76\x30\x00\x48\x00", 6));
}

// Each failure is one plain sentence and what stands, and none outlasts the time-outs.
TEST_F(PrinterTest, NetworkPrinterFailuresAreReportedNotRaised)
{
    // The leading space joins the sentence to the expected messages below; print_on cuts it off
    // before passing the text on. It takes the place of the usual "Receipt saved to file."
    const std::string kept = " Bill saved; reprint from Recent bills.";
    const auto print_on = [&](const std::string &target) {
        db.set_setting(SETTING_PRINTER, target);
        // Larger than every buffer between here and a printer that stopped reading.
        return print_text(&db, std::string(4 * 1024 * 1024, 'x'), false, kept.substr(1));
    };
    {
        RefusingPort refusing;
        const std::string target = "socket://127.0.0.1:" + std::to_string(refusing.port());
        EXPECT_EQ(print_on(target).message,
            "Printer 127.0.0.1:" + std::to_string(refusing.port()) + " refused the connection." + kept);
    }
    {
        // This printer accepts the connection but gives no status and never reads. A missing
        // status does not stop the job, so the failure only appears when sending stalls.
        LoopbackPrinter stuck(LoopbackPrinter::Mode::never_reads, std::nullopt);
        const PrintResult result = print_on(stuck.target());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message,
            "Printer 127.0.0.1:" + std::to_string(stuck.port()) + " did not take the job." + kept);
    }
    {
        // Here the connection is never accepted, so the message is about the printer not answering
        // and not about the job.
        LoopbackPrinter silent(LoopbackPrinter::Mode::never_accepts);
        EXPECT_EQ(print_on(silent.target()).message,
            "Printer 127.0.0.1:" + std::to_string(silent.port()) + " did not answer." + kept);
    }
}

TEST_F(PrinterTest, PrinterStatusStopsTheJobOrRidesAlongWithIt)
{
    // 0x12 is the value with nothing to report. In the first byte 0x04 means cover open, 0x20
    // paper out and 0x40 an error, so 0x36 is 0x12 with both cover and paper. In the second byte
    // 0x60 means paper out and 0x0c paper low, which only adds a remark and lets the job through.
    struct Case {
        std::array<unsigned char, 2> status;
        bool ok;
        const char *says;
    } cases[] = {
        { { 0x16, 0x12 }, false, " has its cover open." },
        { { 0x32, 0x12 }, false, " is out of paper." },
        { { 0x12, 0x72 }, false, " is out of paper." },
        { { 0x36, 0x12 }, false, " is out of paper and its cover is open." },
        { { 0x52, 0x12 }, false, " reports an error (check the paper and the cutter)." },
        { { 0x12, 0x1e }, true, " (paper running low)" },
    };
    for (const Case &c : cases) {
        LoopbackPrinter printer(LoopbackPrinter::Mode::prints, c.status);
        db.set_setting(SETTING_PRINTER, printer.target());
        const PrintResult result = print_text(&db, "Tea", false, "");
        const std::string name = "127.0.0.1:" + std::to_string(printer.port());
        EXPECT_EQ(result.ok, c.ok) << result.message;
        // A refusal starts with "Printer" and a success with "Printed on"; both then name the
        // address and end with the remark of the case.
        EXPECT_EQ(result.message, (c.ok ? "Printed on " + name : "Printer " + name) + c.says);
        // A printer that is not ready gets no job.
        EXPECT_EQ(printer.connections(c.ok ? 2 : 1).size(), c.ok ? 2u : 1u);
    }
    // A printer that does not answer the status question still gets the job.
    LoopbackPrinter mute(LoopbackPrinter::Mode::prints, std::nullopt);
    db.set_setting(SETTING_PRINTER, mute.target());
    EXPECT_TRUE(print_text(&db, "Tea").ok);
    // Index 0 is the connection with the unanswered status question and index 1 the job itself.
    EXPECT_EQ(mute.connections(2).at(1), build_escpos("Tea"));
}

TEST(PrinterStatus, DecodesOnlyStatusBytes)
{
    // The result is empty when either byte lacks the fixed pattern, so stray bytes are not taken
    // for a status. 0x93 is 0x12 with bits 0 and 7 added.
    EXPECT_FALSE(decode_printer_status(0x00, 0x12)) << "fixed bits 1 and 4 must be set";
    EXPECT_FALSE(decode_printer_status(0x12, 0x93)) << "fixed bits 0 and 7 must be clear";
    const auto ready = decode_printer_status(0x12, 0x12);
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready->cover_open || ready->paper_out || ready->paper_low || ready->error);
}

TEST_F(PrinterTest, QueueThatCannotBeReachedIsReported)
{
    db.set_setting(SETTING_PRINTER, "Kitchen");
    const PrintResult result = print_text(&db, "Tea", false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
        "Printer not ready (Kitchen): the CUPS server " + std::string(UNREACHABLE_CUPS)
            + " is not running. Receipt saved to file.");
    // With no server the list is just empty; the call must not throw.
    EXPECT_TRUE(list_printers().empty());
}

TEST(PrinterSetting, PlainNamesAreQueuesAndTheSocketFormIsANetworkPrinter)
{
    using Kind = PrinterTarget::Kind;
    // Port 9100 is the default, also for targets that have no port, and the label leaves it out.
    // IPv6 brackets are removed from the host and put back when the setting is written.
    struct Case {
        const char *stored;
        Kind kind;
        const char *host_or_queue;
        int port;
        const char *label;
    } cases[] = {
        { "", Kind::none, "", 9100, "" },
        { "Counter TM-T82", Kind::queue, "Counter TM-T82", 9100, "Counter TM-T82" },
        { "socket://192.168.1.50:9100", Kind::network, "192.168.1.50", 9100, "192.168.1.50" },
        { "socket://printer.local:9101", Kind::network, "printer.local", 9101, "printer.local:9101" },
        { "socket://[fe80::1]:9100", Kind::network, "fe80::1", 9100, "fe80::1" },
    };
    for (const Case &c : cases) {
        const PrinterTarget target = parse_printer_setting(c.stored);
        EXPECT_EQ(target.kind, c.kind) << c.stored;
        // A network target keeps its name in host and the other kinds in queue, so the field to
        // compare depends on the kind.
        EXPECT_EQ(c.kind == Kind::network ? target.host : target.queue, c.host_or_queue) << c.stored;
        EXPECT_EQ(target.port, c.port) << c.stored;
        EXPECT_EQ(printer_label(target), c.label) << c.stored;
        EXPECT_EQ(printer_setting(target), c.stored) << "stored back as it was read";
    }
}

TEST(PrinterSetting, TypedAddresses)
{
    // Input is trimmed, the scheme and a closing slash are optional, and a missing port becomes
    // 9100. A bare "fe80::1" is taken as a whole address, not as a host with a port, and gets its
    // brackets. Ports must be numbers from 1 to 65535, so 0 and 65536 are refused.
    struct Case {
        const char *typed;
        const char *setting; // empty: refused
    } cases[] = {
        { " 192.168.1.50 ", "socket://192.168.1.50:9100" },
        { "192.168.1.50:9101", "socket://192.168.1.50:9101" },
        { "socket://shop-printer/", "socket://shop-printer:9100" },
        { "fe80::1", "socket://[fe80::1]:9100" },
        { "[fe80::1]:6001", "socket://[fe80::1]:6001" },
        { "", "" },
        { "192.168.1.50:0", "" },
        { "192.168.1.50:65536", "" },
        { "192.168.1.50:port", "" },
        { "my printer", "" },
        { "[fe80::1", "" },
    };
    for (const Case &c : cases) {
        if (*c.setting == '\0') {
            EXPECT_THROW(parse_network_address(c.typed), UserError) << c.typed;
            continue;
        }
        EXPECT_EQ(printer_setting(parse_network_address(c.typed)), c.setting) << c.typed;
    }
    // The prefix with no host behind it is an error and not a queue of that name.
    EXPECT_THROW(parse_printer_setting("socket://"), UserError);
}

TEST(TestPage, ThirtyTwoColumns)
{
    // Amounts sit right-aligned in the last ten columns: 13 characters of name, 9 spaces and "
    // 40.00" make 32. There is no line break after the last row.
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
    // The line in Tamil, Hindi and Kannada makes the page an image, so the test print also
    // exercises that route.
    EXPECT_TRUE(needs_image(test_page(32)));
}

TEST(TestPage, FortyEightColumns)
{
    const std::string page = test_page(48);
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(page.substr(start, end - start));
    // The last row has no line break after it, so the loop stops before it and it is added here.
    rows.push_back(page.substr(start));
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[4], "Paper width: 80 mm (48 chars)");
    EXPECT_EQ(rows[5], "123456789012345678901234567890123456789012345678");
    // The name column grows with the paper while the amount keeps its ten columns: 13 + 25 + 10 =
    // 48.
    EXPECT_EQ(rows[6], "Masala Tea x2" + std::string(25, ' ') + "     40.00");
    EXPECT_EQ(rows[12], std::string(48, '='));
}

TEST(ReceiptFile, WrittenWholeAndReplaced)
{
    TempDir dir;
    // Neither level of this folder exists yet; saving has to create both.
    const std::string folder = dir.file("data/receipts");
    const std::string first = save_receipt_file("first\n\u20b940.00\n", folder, "T-0007");
    const std::string second = save_receipt_file("Shop\nTOTAL  \u20b920.00\n", folder, "T-0007");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second, QDir::toNativeSeparators(QString::fromStdString(folder + "/T-0007.txt")).toStdString());
#ifdef _WIN32
    // Line breaks become CRLF on Windows, while the rupee sign stays UTF-8 on both platforms.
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
    // This creates the file blocker.txt, so the path in the next check runs through a file and its
    // folder cannot be made.
    save_receipt_file("x", dir.path(), "blocker");
    // A file stands where the folder should be.
    EXPECT_THROW(save_receipt_file("x", dir.file("blocker.txt/receipts"), "T-0001"), UserError);
    // The receipt number becomes a file name, so empty names, dot names and both kinds of slash
    // are refused before they can point outside the folder.
    for (const char *bad : { "", ".", "..", "../T-0001", "a/b", "a\\b" })
        EXPECT_THROW(save_receipt_file("x", dir.path(), bad), UserError) << bad;
}

TEST(Spooler, PrinterNamesSortedIgnoringCaseWithoutDuplicates)
{
    // In byte order "Beta" and "Zeta" would both come before "alpha". The repeated "alpha" is kept
    // once, and names keep their own case.
    EXPECT_EQ(sorted_printer_names({ "Zeta", "alpha", "Beta", "alpha" }),
        (std::vector<std::string> { "alpha", "Beta", "Zeta" }));
    EXPECT_TRUE(sorted_printer_names({}).empty());
}
