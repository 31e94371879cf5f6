// tillowave-cli's store commands against a database written by the store itself.

#include "db/local_db.h"

#include "cli_run.h"
#include "golden.h"
#include "manual_clock.h"
#include "store_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::cart_of;
using brewnest::testing::CliRun;
using brewnest::testing::ManualClock;
using brewnest::testing::read_file;
using brewnest::testing::read_fixture;
using brewnest::testing::TempDir;

namespace {

// Runs the store commands of the built program (settings, day totals, bills, reprint, reports,
// backup and restore) on a database that the fixture fills in-process through LocalDB. The fixture
// closes its handle before a test starts, so each command opens the file afresh as its own
// process. Output is mostly compared as exact text, which makes number formatting, key order and
// line ends part of what is checked. The time zone is fixed to UTC in this process's environment
// before the program is started, so that printed sale times do not depend on the machine.
CliRun run_cli(const std::vector<std::string> &args)
{
    // Receipts show the sale in the PC's local time.
    qputenv("TZ", "UTC");
    return brewnest::testing::run_program(QStringLiteral(TILLOWAVE_CLI), args);
}

// Wrong usage and refused work share one form: status 2, nothing on standard output, and exactly
// one line on standard error that starts with the program name. The message is added to the first
// two checks so that a failure shows which call it came from.
void expect_one_line_error(const CliRun &run, const std::string &message)
{
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.out, "") << message;
    EXPECT_EQ(run.err, "tillowave-cli: " + message + "\n");
}

// The example day: six bills of 30 April, then the receipt example sale of 1 May at 15:50.
class CliStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so the order of these two members matters.
    std::string path = dir.file("brewnest.db");

    void SetUp() override
    {
        // The store is handed a pointer to this clock, so the clock is declared first and outlives
        // it.
        ManualClock clock("2024-04-30T10:00:00Z");
        LocalDB db(path, &clock);
        db.seed_demo_menu_if_empty();
        // Six UPI bills of 5 make the 30.00 expected for 30 April. They take the numbers T-0001 to
        // T-0006.
        for (int i = 0; i < 6; ++i) {
            db.save_bill(
                cart_of({ { std::nullopt, "BISCUIT", "5" } }), "upi", std::nullopt, std::nullopt, "asha");
        }
        // Bills are dated by the store's clock, so moving it here puts the next sale on another
        // business date.
        clock.set("2024-05-01T15:50:00Z");
        // Two teas at 12 and one lassi at 20 make 44.00; the 2.10 passed along does not change
        // that total. As the seventh bill it becomes T-0007, the number the reprint test asks for.
        db.save_bill(cart_of({ { "small-tea", "SMALL TEA", "12", 2 }, { "lassi", "LASSI", "20" } }), "cash",
            std::nullopt, Decimal::parse("2.10"), "ravi");
        // Must stay after the sales: the GST report goes by the receipt template in force when a
        // bill was saved, so setting it earlier would change the expected report.
        db.set_setting("receipt_template", "gst_cgst_sgst");
    }
};

} // namespace

TEST_F(CliStoreTest, SettingsGetAndSet)
{
    EXPECT_EQ(run_cli({ "settings", "set", "shop_name", "Chai Point", "--db", path }).status, 0);
    // Options may stand before, between or after the plain arguments; here --db comes ahead of the
    // action.
    const CliRun got = run_cli({ "settings", "--db", path, "get", "shop_name" });
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "Chai Point\n");
    // A key stored with an empty value is not the same as a key never stored. The first prints an
    // empty line, the second prints nothing at all and exits with 1.
    EXPECT_EQ(run_cli({ "settings", "set", "gstin", "", "--db", path }).status, 0);
    EXPECT_EQ(run_cli({ "settings", "get", "gstin", "--db", path }).out, "\n");

    const CliRun missing = run_cli({ "settings", "get", "printer_name", "--db", path });
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "");
}

TEST_F(CliStoreTest, DayTotalsAndBillsAsJson)
{
    // Amounts are strings. A sum with no bills behind it prints as "0", while a real sum keeps its
    // two decimals, as in "44.00".
    const CliRun totals = run_cli({ "day-totals", "--db", path, "--date", "2024-05-01" });
    EXPECT_EQ(totals.status, 0);
    EXPECT_EQ(totals.out,
        "{\"biz_date\": \"2024-05-01\", \"cash\": \"44.00\", \"upi\": \"0\", \"sales_total\": \"44.00\", "
        "\"complimentary_value\": \"0\", \"bill_count\": 1}\n");
    // All six bills of that day are asha's, so the cashier filter must keep the full 30.00.
    EXPECT_EQ(run_cli({ "day-totals", "--db", path, "--date", "2024-04-30", "--cashier", "asha" }).out,
        "{\"biz_date\": \"2024-04-30\", \"cash\": \"0\", \"upi\": \"30.00\", \"sales_total\": \"30.00\", "
        "\"complimentary_value\": \"0\", \"bill_count\": 6}\n");

    // Six bills match the date, so a result of two shows that the limit is applied.
    const CliRun bills = run_cli({ "bills", "--db", path, "--date", "2024-04-30", "--limit", "2" });
    EXPECT_EQ(bills.status, 0);
    // The ordered JSON type keeps the keys as they were printed; the plain one would sort them and
    // make the key order check below meaningless.
    const auto list = nlohmann::ordered_json::parse(bills.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["biz_date"], "2024-04-30");
    EXPECT_EQ(list[0]["created_by"], "asha");
    EXPECT_EQ(list[0]["status"], "active");
    EXPECT_TRUE(list[0]["void_reason"].is_null());
    std::vector<std::string> keys;
    for (const auto &[key, value] : list[0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "id", "local_id", "bill_number", "total", "payment_mode", "created_at",
            "biz_date", "status", "void_reason", "voided_by", "created_by" }));
    // Without a date the bills of both days are searched: ravi has one, and with no filter there
    // are 6 + 1 = 7.
    EXPECT_EQ(
        nlohmann::ordered_json::parse(run_cli({ "bills", "--db", path, "--cashier", "ravi" }).out).size(),
        1u);
    EXPECT_EQ(nlohmann::ordered_json::parse(run_cli({ "bills", "--db", path }).out).size(), 7u);
}

TEST_F(CliStoreTest, ReprintRebuildsTheReceiptFromTheStoredBill)
{
    // No width is given and no paper size is stored yet, so this also fixes the default of 32
    // characters.
    const CliRun run = run_cli({ "reprint", "T-0007", "--db", path });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_fixture("receipt/example_gst_32.txt"));

    EXPECT_EQ(run_cli({ "settings", "set", "printer_paper_mm", "80", "--db", path }).status, 0);
    const CliRun wide = run_cli({ "reprint", "T-0007", "--db", path });
    // 80 mm paper means 48 characters a line, so the first 49 characters are a full rule of 48 and
    // its line end.
    EXPECT_EQ(wide.out.substr(0, 49), std::string(48, '=') + "\n");
    // An explicit width wins over the stored paper size and must give the very same receipt as the
    // first run.
    EXPECT_EQ(run_cli({ "reprint", "T-0007", "--db", path, "--width", "32" }).out, run.out);
}

TEST_F(CliStoreTest, DayReportOfAStoredDay)
{
    EXPECT_EQ(run_cli({ "settings", "set", "shop_name", "Demo Tea Shop", "--db", path }).status, 0);
    const CliRun run = run_cli({ "day-report", "--db", path, "--date", "2024-05-01" });
    EXPECT_EQ(run.status, 0) << run.err;
    // Printed now: only the clock time differs from the example slip. (QRegularExpression, as
    // GCC's std::regex draws false maybe-uninitialized warnings in the sanitizer build.)
    const QRegularExpression printed_time(QStringLiteral("TM:[0-2][0-9]:[0-5][0-9]"));
    // Applied to both slips, so the time printed in the fixture is blanked as well as the current
    // one.
    const auto masked = [&](const std::string &slip) {
        return QString::fromStdString(slip).replace(printed_time, QStringLiteral("TM:--:--")).toStdString();
    };
    EXPECT_EQ(masked(run.out), masked(read_fixture("receipt/day_report.txt")));
}

TEST_F(CliStoreTest, ReportOfARangeWithProgressOnLongRanges)
{
    const std::string out = dir.file("gst.csv");
    const CliRun run = run_cli(
        { "report", "gst", "--db", path, "--from", "2024-04-01", "--to", "2024-05-31", "--out", out });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Saved 7 bills to " + out + ".\n");
    // 61 days: a line whenever another tenth of the way is read (the first bills are of 30 April).
    EXPECT_EQ(run.err, "report: 40% (29 of 61 days)\nreport: 100% (61 of 61 days)\n");
    // Sold on the simple receipt, before the GST template was chosen.
    EXPECT_EQ(read_file(out),
        "\xEF\xBB\xBFGST rate,Taxable value,CGST,SGST,IGST,Total tax,Gross\r\n"
        "No GST on receipt,74.00,0.00,0.00,0.00,0.00,74.00\r\n"
        "Total,74.00,0.00,0.00,0.00,0.00,74.00\r\n");

    // A single day prints no progress, and the closing message switches to the singular "1 bill".
    // The ending of the output name picks the file format.
    const CliRun day = run_cli({ "report", "bills", "--db", path, "--from", "2024-05-01", "--to",
        "2024-05-01", "--out", dir.file("day.xlsx") });
    EXPECT_EQ(day.status, 0) << day.err;
    EXPECT_EQ(day.err, "");
    EXPECT_EQ(day.out, "Saved 1 bill to " + dir.file("day.xlsx") + ".\n");

    // The command name stands before the message wherever the refusal arises: an unknown report
    // kind, a reversed range, a missing option or an unsupported file ending.
    expect_one_line_error(run_cli({ "report", "vat", "--db", path, "--from", "2024-05-01", "--to",
                              "2024-05-01", "--out", out }),
        "report: expected gst, bills or items, not \"vat\"");
    expect_one_line_error(run_cli({ "report", "items", "--db", path, "--from", "2024-05-02", "--to",
                              "2024-05-01", "--out", out }),
        "report: The start date 2024-05-02 is after the end date 2024-05-01.");
    expect_one_line_error(
        run_cli({ "report", "items", "--db", path, "--from", "2024-05-01", "--to", "2024-05-01" }),
        "report: option --out is required");
    expect_one_line_error(run_cli({ "report", "items", "--db", path, "--from", "2024-05-01", "--to",
                              "2024-05-01", "--out", dir.file("x.txt") }),
        "report: Choose a file name ending in .xlsx or .csv.");
}

TEST_F(CliStoreTest, ErrorsPrintOneLineAndExit2)
{
    expect_one_line_error(
        run_cli({ "reprint", "T-9999", "--db", path }), "reprint: no bill T-9999 in this database");
    expect_one_line_error(run_cli({ "reprint", "T-0007", "--db", path, "--width", "40" }),
        "reprint: width must be 32 or 48, not \"40\"");
    // The command name is kept in the message even when the database option itself is what is
    // absent.
    expect_one_line_error(run_cli({ "day-totals" }), "day-totals: --db PATH is required");
    expect_one_line_error(run_cli({ "bills", "--db", path, "--limit", "many" }),
        "bills: --limit is not a decimal number: \"many\"");
    expect_one_line_error(
        run_cli({ "settings", "remove", "x", "--db", path }), "settings: expected get KEY or set KEY VALUE");
    // The action counts as an argument: "set x" makes two where "set KEY VALUE" needs three. The
    // --db option and its value are not counted.
    expect_one_line_error(
        run_cli({ "settings", "set", "x", "--db", path }), "settings: expected 3 argument(s), got 2");
    // The two sources exclude each other, so giving both is refused with the same message as
    // giving neither would suggest: one of them is required.
    expect_one_line_error(run_cli({ "day-report", "--db", path, "--json", "x.json", "--date", "2024-05-01" }),
        "day-report: --json FILE or --db PATH [--date YYYY-MM-DD] is required");
}

TEST_F(CliStoreTest, BackupThenRestoreRefusedWhileThePosHoldsTheFile)
{
    const std::string stick = dir.file("stick");
    const CliRun backup = run_cli({ "backup", "--db", path, "--to", stick });
    ASSERT_EQ(backup.status, 0) << backup.err;
    const auto report = nlohmann::json::parse(backup.out);
    EXPECT_EQ(report["places"], nlohmann::json::array({ stick }));
    // The report gives the bare file name and the folders separately, so the full path has to be
    // joined here.
    const std::string file = stick + "/" + report["file"].get<std::string>();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    // Named by the second it was taken in, so read back under its own name.
    const CliRun beside = run_cli({ "backup", "--db", path });
    ASSERT_EQ(beside.status, 0) << beside.err;
    // Without --to the copy goes into a "backups" folder next to the database.
    EXPECT_TRUE(QDir(QString::fromStdString(dir.file("backups")))
                    .exists(QString::fromStdString(nlohmann::json::parse(beside.out)["file"])));

    {
        // The running POS: another process holds the database.
        LocalDB pos(path);
        // An eighth bill, saved after the backup was taken, lets the bill count tell the live file
        // from the backup.
        pos.save_bill(cart_of({ { std::nullopt, "LASSI", "20" } }), "cash");
        expect_one_line_error(run_cli({ "restore", file, "--db", path }),
            "restore: " + path + " is in use: close TilloWave POS (and any other program using it) first");
        // The refused restore must leave the open database as it was, with the eighth bill still
        // in it.
        EXPECT_EQ(pos.list_recent_bills().size(), 8u);
    }
    // Works only now that the block above has closed its handle.
    const CliRun restore = run_cli({ "restore", file, "--db", path });
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_NE(
        restore.out.find("the replaced file is kept as brewnest.db.before-restore-"), std::string::npos);
    // Back to the seven bills of the backup; the eighth remains only in the replaced file that was
    // set aside.
    EXPECT_EQ(LocalDB(path).list_recent_bills().size(), 7u);

    expect_one_line_error(
        run_cli({ "backup", "--db", dir.file("none.db") }), "backup: no database at " + dir.file("none.db"));
    // Opening a database could create it, so this checks that a failed backup leaves no new file
    // at the mistyped path.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("none.db"))));
}
