// Runs the built tillowave-cli and checks what it prints and its exit status.

#include "golden.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <fstream>
#include <string>
#include <vector>

using brewnest::testing::fixture_path;
using brewnest::testing::read_fixture;
using brewnest::testing::TempDir;

namespace {

// A status of -1 means there is no exit code to report. It matches neither 0 nor 2, so such a run
// fails every status check in the tests.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end and returns its exit code with both output streams kept apart. The
// time zone is a parameter because a receipt prints a timestamp with an offset in local time.
CliRun run_cli(const std::vector<std::string> &args, const QString &tz = QStringLiteral("UTC"))
{
    QProcess process;
    // Starts from the inherited environment and overrides only the zone and locale, so the output
    // does not depend on the settings of the machine running the tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), tz);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    QStringList list;
    for (const auto &arg : args)
        list << QString::fromStdString(arg);
    process.start(QStringLiteral(TILLOWAVE_CLI), list);
    // False means the program did not start or was still running after 30 seconds. The default
    // result with status -1 is returned, and the QProcess destructor kills a process that is still
    // running.
    if (!process.waitForFinished(30000))
        return {};
    // exitCode() is only meaningful after a normal exit, so a crash is mapped to -1 and cannot
    // pass for an expected error status.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString() };
}

std::string write_file(const TempDir &dir, const std::string &name, const std::string &content)
{
    const std::string path = dir.file(name);
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path reaches the program. Binary mode keeps newlines and raw bytes unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Deliberately incomplete JSON: it opens the object and ends with a comma, so whatever is appended
// must supply the remaining fields and the closing brace.
const char *const BILL_HEAD = R"({"shop_name": "Chai", "bill_number": "T-0001", "payment_mode": "cash", )";

} // namespace

TEST(Cli, GstPrintsTheBreakdownAsQueueJson)
{
    // The amount includes the tax: 20 / 1.05 rounds to 19.05, leaving 0.95. Half of that is 0.475,
    // so cgst takes 0.48 and sgst the remaining 0.47, which keeps their sum equal to the tax.
    const CliRun run = run_cli({ "gst", "20", "5" });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
        "{\"taxable\": \"19.05\", \"tax\": \"0.95\", \"cgst\": \"0.48\", \"sgst\": \"0.47\", "
        "\"igst\": \"0.95\"}\n");
    EXPECT_EQ(run.err, "");
}

TEST(Cli, ReceiptOfTheExampleBillIsByteForByte)
{
    const CliRun run = run_cli({ "receipt", "--json", fixture_path("receipt/example_bill.json") });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, read_fixture("receipt/example_gst_32.txt"));
    EXPECT_EQ(run.err, "");
}

TEST(Cli, ReceiptWidthAndDefaults)
{
    TempDir dir;
    // The line has no qty and the bill no template, so this file also exercises both defaults:
    // quantity 1 and the simple layout without GST.
    const std::string wide
        = write_file(dir, "wide.json", std::string(BILL_HEAD) + R"("created_at": "2024-05-01T10:20:00+00:00",
        "total": "20.00", "width": 48, "lines": [{"item_name": "LASSI", "unit_price": "20"}]})");
    const CliRun file_width = run_cli({ "receipt", "--json", wide }, QStringLiteral("Asia/Kolkata"));
    ASSERT_EQ(file_width.status, 0) << file_width.err;
    // The row fills all 48 columns: 8 characters on the left, 35 spaces and 5 characters of
    // amount.
    EXPECT_NE(file_width.out.find("\nLASSI x1                                   20.00\n"), std::string::npos)
        << file_width.out;
    // 10:20 at offset zero is 15:50 in Asia/Kolkata, which is five and a half hours ahead.
    EXPECT_NE(file_width.out.find("\nDate: 01-05-2024 03:50 PM\n"), std::string::npos)
        << "local time of the instant";
    EXPECT_EQ(file_width.out.find("GST"), std::string::npos) << "template defaults to simple";

    // The same file still says 48, so a 32-column row shows that the option wins over the file.
    const CliRun option_width = run_cli({ "receipt", "--width", "32", "--json", wide });
    ASSERT_EQ(option_width.status, 0) << option_width.err;
    EXPECT_NE(option_width.out.find("\nLASSI x1                   20.00\n"), std::string::npos)
        << option_width.out;
}

TEST(Cli, ReceiptOfAUpiBillCarriesItsPaymentLinkBeforeTheFooter)
{
    TempDir dir;
    const std::string bill = write_file(dir, "upi.json",
        R"({"shop_name": "Chai", "bill_number": "T-0042", "payment_mode": "upi",
            "created_at": "2024-05-01T10:00:00", "total": "24", "upi_vpa": "chai@okaxis",
            "upi_payee_name": "Chai Corner", "lines": [{"item_name": "TEA", "unit_price": "12", "qty": 2}]})");
    const CliRun run = run_cli({ "receipt", "--json", bill });
    ASSERT_EQ(run.status, 0) << run.err;
    // The payment link stands on one line although it is longer than the 32 columns, since a
    // wrapped link would be broken. The at sign and the spaces are percent-encoded, and the total
    // "24" is written with two decimals.
    const std::string tail = "================================\n       Scan to pay by UPI       \n"
                             "upi://pay?pa=chai%40okaxis&pn=Chai%20Corner&am=24.00&cu=INR&tn=Bill%20T-0042\n"
                             "      UPI ID: chai@okaxis       \n     Thank you! Visit again     \n";
    // Without this check a shorter output would make the subtraction below wrap around, and substr
    // would throw instead of reporting a failure.
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

TEST(Cli, DayReportOfTheExampleDay)
{
    const CliRun run = run_cli({ "day-report", "--json", fixture_path("receipt/day_report.json") });
    EXPECT_EQ(run.status, 0);
    // The fixture is compared whole, so spacing and the final newline count too.
    EXPECT_EQ(run.out, read_fixture("receipt/day_report.txt")) << "clock time as written, not converted";
    EXPECT_EQ(run.err, "");
}

TEST(Cli, ErrorsPrintOneLineOnStderrAndExit2)
{
    TempDir dir;
    // Writes a bill that starts with BILL_HEAD and returns its path. All the files are written
    // while the cases array is being built, before the first run, so each case needs its own file
    // name or it would overwrite another case's input.
    const auto bill = [&](const std::string &name, const std::string &rest) {
        return write_file(dir, name, std::string(BILL_HEAD) + rest);
    };
    // Ends with the brace that closes the object opened in BILL_HEAD, so it must be the last piece
    // appended.
    const std::string good_lines = R"("lines": [{"item_name": "TEA", "unit_price": "12"}]})";
    struct Case {
        const char *what;
        std::vector<std::string> args;
    };
    // The bad bills are meant to be valid apart from the point named in the label, so that the
    // error comes from that point. For instance, "44" is accepted as a total but the JSON number
    // 44 is not, and 3000000000 is a whole quantity too large for a signed 32-bit integer. The
    // unknown payment mode writes its own opening because BILL_HEAD already sets "cash". 2023 was
    // not a leap year, so its February 29 does not exist.
    const Case cases[] = {
        { "no command", {} },
        { "unknown command", { "refund" } },
        { "gst bad amount", { "gst", "12,50", "5" } },
        { "gst not finite", { "gst", "NaN", "5" } },
        { "gst missing rate", { "gst", "20" } },
        { "gst extra argument", { "gst", "20", "5", "1" } },
        { "receipt without --json", { "receipt" } },
        { "receipt missing file", { "receipt", "--json", dir.file("missing.json") } },
        { "receipt bad JSON", { "receipt", "--json", write_file(dir, "bad.json", "{\"shop_name\": ") } },
        { "receipt not an object", { "receipt", "--json", write_file(dir, "list.json", "[1, 2]") } },
        { "receipt bad decimal",
            { "receipt", "--json",
                bill("dec.json", R"("created_at": "2024-05-01T10:00:00", "total": "4 4", )" + good_lines) } },
        { "receipt decimal as number",
            { "receipt", "--json",
                bill("num.json", R"("created_at": "2024-05-01T10:00:00", "total": 44, )" + good_lines) } },
        { "receipt missing total",
            { "receipt", "--json",
                bill("nototal.json", R"("created_at": "2024-05-01T10:00:00", )" + good_lines) } },
        { "receipt bad qty",
            { "receipt", "--json", bill("qty.json", R"("created_at": "2024-05-01T10:00:00", "total": "44",
               "lines": [{"item_name": "TEA", "unit_price": "12", "qty": 1.5}]})") } },
        { "receipt bad created_at",
            { "receipt", "--json",
                bill("date.json", R"("created_at": "01/05/2024", "total": "44", )" + good_lines) } },
        { "receipt line not an object",
            { "receipt", "--json",
                bill("line.json",
                    R"("created_at": "2024-05-01T10:00:00", "total": "44", "lines": ["TEA"]})") } },
        { "receipt without lines",
            { "receipt", "--json",
                bill("nolines.json", R"("created_at": "2024-05-01T10:00:00", "total": "44"})") } },
        { "receipt bad width option",
            { "receipt", "--json", fixture_path("receipt/example_bill.json"), "--width", "40" } },
        { "receipt unknown option",
            { "receipt", "--json", fixture_path("receipt/example_bill.json"), "--wide" } },
        { "receipt option without value", { "receipt", "--json" } },
        { "receipt unknown payment mode",
            { "receipt", "--json",
                write_file(dir, "mode.json",
                    R"({"shop_name": "Chai", "bill_number": "T-0001", "payment_mode":
                    "bitcoin", "created_at": "2024-05-01T10:00:00", "total": "12", )"
                        + good_lines) } },
        { "receipt unknown template",
            { "receipt", "--json",
                bill("template.json",
                    R"("created_at": "2024-05-01T10:00:00", "total": "12", "template": "fancy", )"
                        + good_lines) } },
        { "receipt negative qty",
            { "receipt", "--json",
                bill("negative.json", R"("created_at": "2024-05-01T10:00:00", "total": "44",
               "lines": [{"item_name": "TEA", "unit_price": "12", "qty": -2}]})") } },
        { "receipt qty past 99999",
            { "receipt", "--json", bill("huge.json", R"("created_at": "2024-05-01T10:00:00", "total": "44",
               "lines": [{"item_name": "TEA", "unit_price": "12", "qty": 3000000000}]})") } },
        { "receipt total in exponent form",
            { "receipt", "--json",
                bill("exp.json",
                    R"("created_at": "2024-05-01T10:00:00", "total": "1e999999", )" + good_lines) } },
        { "receipt rate in exponent form",
            { "receipt", "--json",
                bill("rate.json",
                    R"("created_at": "2024-05-01T10:00:00", "total": "12", "gst_rate": "1e999999", )"
                        + good_lines) } },
        { "receipt price with three places",
            { "receipt", "--json", bill("places.json", R"("created_at": "2024-05-01T10:00:00", "total": "44",
               "lines": [{"item_name": "TEA", "unit_price": "12.345"}]})") } },
        { "receipt upi id that is none",
            { "receipt", "--json",
                bill("upi.json",
                    R"("created_at": "2024-05-01T10:00:00", "total": "12", "upi_vpa": "chai corner", )"
                        + good_lines) } },
        { "day-report impossible date",
            { "day-report", "--db", dir.file("day.db"), "--date", "2024-13-45" } },
        { "day-totals short date", { "day-totals", "--db", dir.file("day.db"), "--date", "2024-5-1" } },
        { "bills impossible date", { "bills", "--db", dir.file("day.db"), "--date", "2023-02-29" } },
        { "photo of a broken PNG",
            { "photo",
                write_file(dir, "broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x')),
                dir.file("out.jpg") } },
        { "day-report missing printed_at",
            { "day-report", "--json", write_file(dir, "day.json", R"({"biz_date": "2024-05-01"})") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, 2);
        // Standard output must stay empty, so a caller that pipes it never receives part of a
        // receipt along with an error.
        EXPECT_EQ(run.out, "");
        // Needed before the next check: for an empty string size() - 1 wraps to npos, which is
        // also what find returns, and the comparison would pass.
        ASSERT_FALSE(run.err.empty());
        // The first newline must be the last character, which means exactly one line, properly
        // ended.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}
