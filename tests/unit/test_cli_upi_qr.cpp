// tillowave-cli upi-qr, and the receipt of a UPI bill rendered by tillowave-cli render, run as the
// built program; the codes are read back by zbar's decoder, so what a customer's phone sees is
// checked, not what we think we encoded.

#include "cli_run.h"
#include "temp_dir.h"

#include "billing/cart.h"
#include "db/local_db.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using brewnest::testing::CliRun;
using brewnest::testing::run_program;
using brewnest::testing::TempDir;

namespace {

// Takes UPI payment codes through the whole chain: settings are stored with the program, a code or
// receipt image is written by it, and zbarimg, a separate decoder, reads the image back to be
// compared with the expected link. The direct route is upi-qr; the receipt route passes the text
// printed by reprint through a file into render. Tests that decode are skipped when zbarimg is not
// installed, while the refusal test needs no decoder and runs regardless. The runs of one test
// share state only through files in its temporary folder.
CliRun run_cli(const std::vector<std::string> &args)
{
    return run_program(QStringLiteral(TILLOWAVE_CLI), args);
}

// A fatal check leaves only the function it stands in, so a failure here is recorded but the
// calling test goes on.
void set_setting(const std::string &db, const std::string &key, const std::string &value)
{
    const CliRun run = run_cli({ "settings", "set", key, value, "--db", db });
    ASSERT_EQ(run.status, 0) << run.err;
}

} // namespace

TEST(CliUpiQr, WritesACodeThatDecodesToTheExactPaymentLink)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the QR code cannot be decoded";
    TempDir dir;
    const std::string db = dir.file("pos.db");
    // No store is opened in this test beforehand, so this first command also has to create the
    // database.
    set_setting(db, "upi_vpa", "chai.corner@okaxis");
    set_setting(db, "upi_payee_name", "Chai & Snacks");
    // Inside the values "@" becomes %40, "&" becomes %26 and a space %20. A bare "&" would end the
    // payee name early and start a new parameter. The amount 65 is written with two decimals.
    const std::string link
        = "upi://pay?pa=chai.corner%40okaxis&pn=Chai%20%26%20Snacks&am=65.00&cu=INR&tn=Bill%20T-0042";

    const std::string png = dir.file("qr.png");
    const CliRun run = run_cli({ "upi-qr", "--amount", "65", "--bill", "T-0042", "--db", db, "--out", png });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, link + "\n");

    // With --raw the decoder prints the content alone, without the name of the code type in front,
    // so it can be compared directly.
    const CliRun decoded = run_program(zbarimg, { "--raw", "-q", png });
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, link + "\n");
}

TEST(CliUpiQr, RefusesWithoutAValidUpiIdAndWritesNothing)
{
    struct Case {
        // A null pointer and an empty string are separate cases, a setting that was never stored
        // and one that was cleared, and both must give the same message.
        const char *vpa; // nullptr: never set
        const char *message;
    };
    const Case cases[] = {
        { nullptr, "no UPI ID is set" },
        { "", "no UPI ID is set" },
        { "chaicorner", "Not a UPI ID" },
    };
    for (const Case &c : cases) {
        // A fresh folder for each case keeps one case's setting or image from affecting the next.
        TempDir dir;
        const std::string db = dir.file("pos.db");
        if (c.vpa != nullptr)
            set_setting(db, "upi_vpa", c.vpa);
        const std::string png = dir.file("qr.png");
        const CliRun run
            = run_cli({ "upi-qr", "--amount", "65", "--bill", "T-0042", "--db", db, "--out", png });
        // Streaming a null char pointer is not allowed, hence the substitute text for the unset
        // case.
        EXPECT_EQ(run.status, 2) << (c.vpa ? c.vpa : "(unset)");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(png)));
    }
}

TEST(CliRender, AUpiBillsReceiptImageDecodesToItsPaymentLink)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the QR code cannot be decoded";
    TempDir dir;
    const std::string db = dir.file("pos.db");
    {
        brewnest::LocalDB store(db);
        brewnest::Cart cart;
        // Two at 32.50 make the 65.00 expected in the link.
        cart.add(std::nullopt, "MASALA TEA", brewnest::Decimal::parse("32.50"), 2);
        // Numbers follow the order of saving: the UPI bill becomes T-0001 and the cash bill
        // T-0002, which the reprints below rely on.
        store.save_bill(cart, "upi");
        store.save_bill(cart, "cash");
    }
    // Set after the bills were saved, so the reprint has to take the UPI ID from the current
    // settings and not from the bill.
    set_setting(db, "upi_vpa", "chai.corner@okaxis");
    set_setting(db, "upi_payee_name", "Chai & Snacks");

    // Paper and text width belong together: 58 mm carries 32 characters a line and 80 mm carries
    // 48.
    const struct {
        const char *paper;
        const char *width;
    } papers[] = { { "58", "32" }, { "80", "48" } };
    for (const auto &paper : papers) {
        SCOPED_TRACE(paper.paper);
        const CliRun receipt = run_cli({ "reprint", "T-0001", "--db", db, "--width", paper.width });
        ASSERT_EQ(receipt.status, 0) << receipt.err;
        const std::string text = dir.file("T-0001.txt");
        QFile file(QString::fromStdString(text));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(receipt.out.data(), static_cast<qint64>(receipt.out.size()));
        // Closing writes out what is still buffered, so it has to come before render opens the
        // file in another process.
        file.close();

        const std::string png = dir.file("receipt.png");
        // The receipt text carries the payment link as plain text; render is what turns it into a
        // code that can be scanned.
        const CliRun render = run_cli({ "render", "--paper", paper.paper, "--in", text, "--out", png });
        ASSERT_EQ(render.status, 0) << render.err;
        const CliRun decoded = run_program(zbarimg, { "--raw", "-q", png });
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.out,
            "upi://pay?pa=chai.corner%40okaxis&pn=Chai%20%26%20Snacks&am=65.00&cu=INR&tn=Bill%20T-0001\n");
    }

    // A cash bill carries the code only when the shop prints it on every bill.
    EXPECT_EQ(run_cli({ "reprint", "T-0002", "--db", db }).out.find("upi://"), std::string::npos);
    // The same stored bill is printed again, so the setting acts at printing time and needs no new
    // sale.
    set_setting(db, "upi_qr_every_bill", "1");
    EXPECT_NE(
        run_cli({ "reprint", "T-0002", "--db", db }).out.find("&tn=Bill%20T-0002\n"), std::string::npos);
}
