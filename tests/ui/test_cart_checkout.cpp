/*
 * Drives the order panel as a cashier would, by clicking its buttons, and checks what comes out on
 * every side: the labels, the saved bill and its sync queue, the receipt file, the print job and
 * the message box. The panel and the test share one cart, so a test may change the cart directly
 * and then ask the panel to redraw. In most tests a recording function stands in for the printer;
 * one test sends real bytes to a loopback printer instead. Another group shows the panel on screen
 * and scans its UPI code back, and a last test covers the GST rate rules without a panel. Each box
 * must be given its answer before the click that opens it.
 */
#include "billing_fixture.h"

#include "loopback_printer.h"
#include "qr_scan.h"
#include "test_http_server.h"

#include "db/local_db.h"
#include "db_conn.h"
#include "services/escpos.h"
#include "services/printer.h"
#include "ui/billing/cart_panel.h"
#include "ui/billing/upi_qr_view.h"
#include "workflows/checkout.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QTest>

namespace brewnest {
namespace {

using testing::BillingTest;
using testing::child;
using testing::live_children;
using testing::nth;
using testing::shows_characters;

// What the panel handed to the printer: the receipt text and whether the bill was paid in cash.
// The third argument of the print function is not kept.
struct PrintCall {
    std::string text;
    bool cash;
};

class CartPanelTest : public BillingTest {
protected:
    // The panel works on this same object, so changes made here reach it, but they are drawn only
    // after `refresh_cart()`.
    Cart cart;
    std::vector<PrintCall> prints;
    // Read when a job is printed, not when the panel is built, so a test can change it at any time
    // before paying.
    std::string printer_message = "No printer selected";
    std::string receipts = dir.file("receipts");
    // Built from the members above it, so it has to stay below them; it is also destroyed before
    // them, while the cart it refers to still exists.
    std::unique_ptr<CartPanel> panel = std::make_unique<CartPanel>(
        cart, db, session, receipts, [this](const std::string &text, bool cash, const std::string &) {
            prints.push_back({ text, cash });
            // Reports every job as not printed, with the chosen message, so the tests can see how
            // the panel words the result.
            return PrintResult { false, printer_message };
        });
    int login_pages = 0;
    int saved = 0;

    void SetUp() override
    {
        tea = item("Masala Tea", "20", "Tea");
        samosa = item("Samosa", "15.50", "Snacks");
        status.listen(panel.get());
        QObject::connect(panel.get(), &CartPanel::login_required, [this] { ++login_pages; });
        QObject::connect(panel.get(), &CartPanel::bill_saved, [this] { ++saved; });
        panel->apply_language();
        panel->refresh_cart();
    }

    // Call this again after each change: the panel rebuilds its rows, and a row pointer kept from
    // before may belong to an old one.
    QList<CartLineRow *> rows() const { return live_children<CartLineRow>(*panel, "cartLine"); }
    // The subtotal line, the panel's one label that starts so.
    QLabel *subtotal() const
    {
        // The label is found by how its text starts. If it is missing the helper throws, which
        // fails the test with a clear reason instead of a null pointer.
        for (QLabel *label : panel->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Subtotal")))
                return label;
        throw std::runtime_error("no subtotal line");
    }
    QLabel *total() const { return child<QLabel>(*panel, "totalBig"); }
    QPushButton *pay_btn() const { return child<QPushButton>(*panel, "payBtn"); }
    QPushButton *clear_btn() const { return child<QPushButton>(*panel, "ghostBtn"); }
    // Cash, UPI, Complimentary.
    QPushButton *pay_mode(int index) const { return nth<QPushButton>(*panel, "payMode", index); }
    // The payment the panel would bill: the checked mode buttons' codes, joined by '+'.
    std::string checked_payment() const
    {
        // The codes stand in the order of the buttons, so index 1 is "upi" in both. With cash and
        // UPI both checked the result would be "cash+upi".
        const char *codes[] = { "cash", "upi", "complimentary" };
        std::string checked;
        for (int index = 0; index < 3; ++index)
            if (pay_mode(index)->isChecked())
                checked += (checked.empty() ? "" : "+") + std::string(codes[index]);
        return checked;
    }
    // A row's −, + and ✕ buttons.
    static QPushButton *minus(CartLineRow *row) { return nth<QPushButton>(*row, "qtyBtn", 0); }
    static QPushButton *plus(CartLineRow *row) { return nth<QPushButton>(*row, "qtyBtn", 1); }
    static QPushButton *remove(CartLineRow *row) { return child<QPushButton>(*row, "dangerBtn"); }

    std::string tea;
    std::string samosa;

    // Columns of the one saved bill.
    std::map<std::string, std::string> bill_row()
    {
        SQLite::Statement query(brewnest::testing::db_conn(db), "SELECT * FROM bills");
        std::map<std::string, std::string> row;
        EXPECT_TRUE(query.executeStep());
        for (int i = 0; i < query.getColumnCount(); ++i)
            row[query.getColumnName(i)] = query.getColumn(i).isNull() ? "<null>" : query.getColumn(i).getString();
        EXPECT_FALSE(query.executeStep()) << "more than one bill";
        return row;
    }
};

TEST_F(CartPanelTest, AddingTheSameItemTwiceMakesOneLineAtItsFirstPrice)
{
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    // The price rises after the first cup is in the order. The line keeps the price it started
    // with, so three cups cost 3 × 20 = 60 and not 70.
    db.update_item(tea, "Masala Tea", Decimal(25), "Tea");
    panel->add_to_cart(tea, "Masala Tea", Decimal(25));
    panel->add_to_cart(tea, "Masala Tea", Decimal(25));
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].qty, 3);
    EXPECT_EQ(cart.lines[0].unit_price, Decimal(20));

    const auto rows = this->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("qtyValue"))->text(), QStringLiteral("3"));
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("priceGreen"))->text(), QStringLiteral("₹60.00"));
    EXPECT_EQ(subtotal()->text(), QStringLiteral("Subtotal ₹60.00"));
    EXPECT_EQ(total()->text(), QStringLiteral("₹60.00"));
    // The button's text holds "&&", which Qt draws as one "&".
    EXPECT_EQ(pay_btn()->text(), QStringLiteral("Pay && Print ₹60.00"));
}

TEST_F(CartPanelTest, AnItemsOwnGstRateGoesWithItsLine)
{
    // The rate is set before the item is added, since the line takes it over at that moment.
    db.set_item_gst_rate(samosa, Decimal(12));
    panel->add_to_cart(samosa, "Samosa", Decimal::parse("15.50"));
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    EXPECT_EQ(cart.lines[0].gst_rate, std::optional<Decimal>(Decimal(12)));
    // An item without a rate of its own leaves the line's rate empty, which is different from a
    // rate of 0.
    EXPECT_FALSE(cart.lines[1].gst_rate);
}

TEST_F(CartPanelTest, WithoutASessionNothingIsAdded)
{
    session.logout();
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    EXPECT_TRUE(cart.lines.empty());
    // The refused add asks for the login page exactly once.
    EXPECT_EQ(login_pages, 1);
}

TEST_F(CartPanelTest, QuantityButtonsStepWithinOneToNinetyNine)
{
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    CartLineRow *row = rows().at(0);
    // At a quantity of 1 the minus button is off; taking the line out is the job of the ✕ button.
    EXPECT_FALSE(minus(row)->isEnabled());
    plus(row)->click();
    EXPECT_EQ(cart.lines[0].qty, 2);
    EXPECT_EQ(total()->text(), QStringLiteral("₹40.00"));
    // The row is fetched again, because the click on plus has redrawn the order.
    minus(rows().at(0))->click();
    EXPECT_EQ(cart.lines[0].qty, 1);

    // Sets the upper limit directly instead of clicking 98 times; the cart does not redraw the
    // panel by itself, hence the refresh.
    cart.set_qty(0, 99);
    panel->refresh_cart();
    row = rows().at(0);
    EXPECT_FALSE(plus(row)->isEnabled());
    EXPECT_TRUE(minus(row)->isEnabled());
}

// Repeated adding may grow a line past 99: the row shows what is billed and minus counts
// down from there, not from a clamped 99.
TEST_F(CartPanelTest, AQuantityPastNinetyNineShowsAndStepsFromItsRealValue)
{
    for (int i = 0; i < 101; ++i)
        panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    CartLineRow *row = rows().at(0);
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("qtyValue"))->text(), QStringLiteral("101"));
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("priceGreen"))->text(), QStringLiteral("₹2020.00"));
    EXPECT_FALSE(plus(row)->isEnabled());
    // One step down from 101 gives 100, and 100 × 20 = 2000. Counting from a clamped 99 would have
    // given 98 and lost three cups from the bill.
    minus(row)->click();
    EXPECT_EQ(cart.lines[0].qty, 100);
    EXPECT_EQ(total()->text(), QStringLiteral("₹2000.00"));
}

TEST_F(CartPanelTest, RemoveAndClearEmptyTheOrder)
{
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    panel->add_to_cart(samosa, "Samosa", Decimal::parse("15.50"));
    // Takes out the first line, so the samosa moves up to index 0.
    remove(rows().at(0))->click();
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].item_name, "Samosa");
    EXPECT_EQ(rows().size(), 1u);
    clear_btn()->click();
    EXPECT_TRUE(cart.lines.empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(total()->text(), QStringLiteral("₹0.00"));
}

TEST_F(CartPanelTest, ComplimentaryShowsNoChargeWhileLinesKeepTheirAmounts)
{
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    pay_mode(2)->click();
    EXPECT_EQ(total()->text(), QStringLiteral("₹0.00"));
    EXPECT_EQ(pay_btn()->text(), QStringLiteral("Save && Print (no charge)"));
    // The subtotal still tells what the order is worth, while the total above tells what the
    // customer pays.
    EXPECT_EQ(subtotal()->text(), QStringLiteral("Subtotal ₹20.00"));
    EXPECT_EQ(checked_payment(), "complimentary");
    // Choosing UPI must also release Complimentary; if both stayed checked, `checked_payment()`
    // would return two codes.
    pay_mode(1)->click();
    EXPECT_EQ(checked_payment(), "upi");
    EXPECT_EQ(total()->text(), QStringLiteral("₹20.00"));
}

TEST_F(CartPanelTest, PayingAnEmptyOrderWarnsAndSavesNothing)
{
    answers.box();
    pay_btn()->click();
    EXPECT_EQ(answers.last().title, QStringLiteral("Order is empty"));
    EXPECT_TRUE(db.list_recent_bills().empty());
}

TEST_F(CartPanelTest, CheckoutWritesBillLinesQueueRowAndReceiptForEachPayment)
{
    struct Case {
        QPushButton *mode;
        const char *word;
        const char *total;
        const char *label;
        bool cash;
    };
    // Two teas and a samosa make 2 × 20 + 15.50 = 55.50. The complimentary bill is stored with a
    // total of 0, though its lines keep their amounts.
    const Case cases[] = {
        { pay_mode(0), "cash", "55.50", "Bill saved", true },
        { pay_mode(1), "upi", "55.50", "Bill saved", false },
        { pay_mode(2), "complimentary", "0", "Complimentary bill saved", false },
    };
    // Bills pile up over the three cases, so `n` is at once the number of bills, of rows waiting
    // to sync and of `bill_saved` signals expected so far.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        panel->add_to_cart(tea, "Masala Tea", Decimal(20));
        panel->add_to_cart(tea, "Masala Tea", Decimal(20));
        panel->add_to_cart(samosa, "Samosa", Decimal::parse("15.50"));
        c.mode->click();
        // Clears what the previous payment left, so the box and the single print job checked below
        // belong to this one.
        answers.clear();
        answers.box();
        prints.clear();
        pay_btn()->click();
        const testing::SeenBox box = answers.last();
        ++n;

        const auto bills = db.list_recent_bills();
        ASSERT_EQ(bills.size(), static_cast<std::size_t>(n));
        // Recent bills come newest first, so the bill just saved is at the front.
        const RecentBill &bill = bills.front();
        EXPECT_EQ(bill.payment_mode, c.word);
        EXPECT_EQ(bill.total, c.total);
        EXPECT_EQ(bill.created_by, "ravi");
        const auto lines = db.get_bill_lines(bill.id);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].item_name, "Masala Tea");
        EXPECT_EQ(lines[0].qty, 2);
        EXPECT_EQ(lines[0].subtotal, "40.00");
        EXPECT_EQ(lines[1].unit_price, "15.50");
        EXPECT_EQ(db.pending_sync().size(), static_cast<std::size_t>(n));
        // The queue runs the other way round, oldest first, so the same bill is at the back.
        EXPECT_EQ(db.pending_sync().back().bill_local_id, bill.local_id);

        // The receipt file is named after the bill number, for example "T-0001.txt".
        const QString file = QDir(QString::fromStdString(receipts)).filePath(QString::fromStdString(bill.bill_number) + QStringLiteral(".txt"));
        QFile receipt(file);
        ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
        const std::string text = receipt.readAll().toStdString();
        EXPECT_NE(text.find(bill.bill_number), std::string::npos);
        EXPECT_NE(text.find("Masala Tea"), std::string::npos);
        ASSERT_EQ(prints.size(), 1u);
        // The file and the print job must hold the same text, so a receipt printed again from the
        // file matches the customer's copy.
        EXPECT_EQ(prints[0].text, text);
        // True for cash alone; the network printer test below shows that a cash bill opens the
        // drawer.
        EXPECT_EQ(prints[0].cash, c.cash);

        EXPECT_EQ(box.title, QStringLiteral("Receipt"));
        // The box joins the bill's outcome, the printer's message and the file's path; the full
        // receipt goes into the details.
        EXPECT_EQ(box.text, QString::fromLatin1(c.label) + QStringLiteral(". No printer selected\nFile: ")
                + QDir::toNativeSeparators(file));
        EXPECT_EQ(box.detail.toStdString(), text);
        EXPECT_EQ(status.last(), QString::fromLatin1(c.label) + QStringLiteral(" — %1 pending sync").arg(n));
        EXPECT_EQ(saved, n);

        // The next order starts clean and in cash, so a customer is not billed in the mode the
        // last one chose.
        EXPECT_TRUE(cart.lines.empty());
        EXPECT_TRUE(pay_mode(0)->isChecked());
        EXPECT_EQ(total()->text(), QStringLiteral("₹0.00"));
    }
}

TEST_F(CartPanelTest, TaxIsComputedOnlyForGstTemplatesAndCharges)
{
    struct Case {
        const char *tmpl;
        QPushButton *mode;
        const char *tax;
    };
    // The middle case is the one that is taxed: prices include the tax, so 40 / 1.05 = 38.095 is
    // the net amount and the remaining 1.905 is stored as 1.90. The simple template has no tax,
    // and a complimentary bill charges nothing to tax.
    const Case cases[] = {
        { "simple", pay_mode(1), "0.00" },
        { "gst_cgst_sgst", pay_mode(1), "1.90" }, // 40 at 5 %: 40 − 40 / 1.05
        { "gst_igst", pay_mode(2), "0.00" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmpl);
        // The template is read from the settings at each checkout, so changing it between orders
        // is enough.
        db.set_setting("receipt_template", c.tmpl);
        panel->add_to_cart(tea, "Masala Tea", Decimal(20));
        panel->add_to_cart(tea, "Masala Tea", Decimal(20));
        c.mode->click();
        answers.box();
        pay_btn()->click();
        // Picks the bill just saved. Sorting the numbers as text works because they are padded
        // with zeros, as in "T-0001".
        SQLite::Statement query(
            brewnest::testing::db_conn(db), "SELECT tax FROM bills ORDER BY bill_number DESC LIMIT 1");
        ASSERT_TRUE(query.executeStep());
        EXPECT_EQ(query.getColumn(0).getString(), c.tax);
    }
}

// A receipt that cannot be filed must not lose or repeat the sale: the bill stays saved, the
// order is emptied, the receipt still prints, and the box says the file is missing.
TEST_F(CartPanelTest, AReceiptFileThatCannotBeWrittenKeepsTheSale)
{
    QFile blocker(QString::fromStdString(receipts)); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // This message claims that the receipt was saved to file. The expected text below lacks that
    // sentence, since here it would be untrue.
    printer_message = "No printer selected (Admin → Receipt). Receipt saved to file.";

    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    answers.box();
    pay_btn()->click();
    const testing::SeenBox box = answers.last();

    ASSERT_EQ(db.list_recent_bills().size(), 1u);
    EXPECT_EQ(db.pending_sync().size(), 1u);
    EXPECT_TRUE(cart.lines.empty());
    // The job goes to the printer even though the file failed, so the customer still gets a
    // receipt.
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_NE(prints[0].text.find("Masala Tea"), std::string::npos);
    EXPECT_TRUE(box.text.startsWith(
        QStringLiteral("Bill saved. No printer selected (Admin → Receipt).\nFile: could not be written — ")))
        << box.text.toStdString();
    // The status line speaks of the sale alone, and the sale succeeded.
    EXPECT_EQ(status.last(), QStringLiteral("Bill saved — 1 pending sync"));
}

// Checkout prints through the same path as every other job: the bill's bytes reach a network
// printer, and a printer that is not there leaves a saved bill and a plain message.
TEST_F(CartPanelTest, CheckoutPrintsOnANetworkPrinterOrSaysTheBillIsSaved)
{
    // A second panel on the same cart, built without the recording function, so it prints through
    // the real printer code.
    CartPanel real(cart, db, session, receipts);
    {
        // The printer lives just inside these braces and is gone before the second half of the
        // test.
        testing::LoopbackPrinter printer;
        db.set_setting(SETTING_PRINTER, printer.target());
        db.set_setting(SETTING_DRAWER, "1");
        real.add_to_cart(tea, "Masala Tea", Decimal(20));
        answers.box();
        real.checkout();
        const testing::SeenBox box = answers.last();
        QFile file(QDir(QString::fromStdString(receipts))
                       .filePath(QString::fromStdString(db.list_recent_bills().front().bill_number)
                           + QStringLiteral(".txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string text = file.readAll().toStdString();
        // Two connections are expected, and the second carries the job. Its bytes must equal what
        // `build_escpos` makes of the text in the saved file.
        EXPECT_EQ(printer.connections(2).at(1), build_escpos(text, true, true))
            << "a cash bill opens the drawer";
        EXPECT_TRUE(box.text.startsWith(
            QStringLiteral("Bill saved. Printed on 127.0.0.1:%1\nFile: ").arg(printer.port())))
            << box.text.toStdString();
    }
    // Stands for a printer that is switched off: connecting to its port is refused at once.
    testing::RefusingPort gone;
    db.set_setting(SETTING_PRINTER, "socket://127.0.0.1:" + std::to_string(gone.port()));
    real.add_to_cart(tea, "Masala Tea", Decimal(20));
    nth<QPushButton>(real, "payMode", 1)->click(); // UPI
    // Forgets the first box, so the message checked below can come only from the failed print.
    answers.clear();
    answers.box();
    real.checkout();
    const testing::SeenBox box = answers.last();
    // The failed print does not undo the sale: the first bill and this one are both stored.
    EXPECT_EQ(db.list_recent_bills().size(), 2u);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral(
        "Printer 127.0.0.1:%1 refused the connection. Bill saved; reprint from Recent bills.\nFile: ")
                                        .arg(gone.port())))
        << box.text.toStdString();
}

// Names typed into the menu are shown as they were typed, never as markup that draws a local
// file or a heading into the order.
TEST_F(CartPanelTest, ItemNamesShowAsPlainText)
{
    const std::string names[] = { "<h1>Big</h1>", R"(<img src="/tmp/photo.jpg" width="600">)", "<b>Tea</b> & co" };
    for (const std::string &name : names) {
        const std::string id = item(name, "10");
        panel->add_to_cart(id, name, Decimal(10));
    }
    // Each add rebuilds the rows, and the old ones stay children of the panel until their deferred
    // deletion runs. Without this step their labels would be found too and the count of 1 would
    // fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows rebuilt before
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        int shown = 0;
        for (const QLabel *label : panel->findChildren<QLabel *>()) {
            // Looks for the name anywhere in a label, so one that wraps the name in markup or adds
            // words is caught by the exact comparison below.
            if (!label->text().contains(QString::fromStdString(name)))
                continue;
            ++shown;
            EXPECT_EQ(label->text(), QString::fromStdString(name));
            EXPECT_TRUE(shows_characters(*label));
        }
        EXPECT_EQ(shown, 1);
    }
}

// The order panel on screen with the shop's UPI ID set; its code read back by zbar.
class UpiCodeTest : public CartPanelTest {
protected:
    // The check for the scanner comes first, so a machine without it skips these tests before any
    // panel is set up.
    void SetUp() override
    {
        if (testing::zbarimg_program().isEmpty())
            GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: the QR code cannot be decoded";
        CartPanelTest::SetUp();
        db.set_setting("upi_vpa", "chai.corner@okaxis");
        // The name has a space and an "&" on purpose: both must be escaped in the link, or the "&"
        // would end the name early and start a new field.
        db.set_setting("upi_payee_name", "Chai & Snacks");
        vada = item("Vada Pav", "32.50", "Snacks");
        panel->resize(460, 740);
        // `isVisible()` is true only when all parents are shown as well, so the panel itself has
        // to be on screen.
        panel->show();
    }

    QrCodeView *code() const { return child<QrCodeView>(*panel, "upiQr"); }
    QLabel *hint() const { return child<QLabel>(*panel, "upiHint"); }
    bool code_shown() const { return code()->isVisible(); }
    // What a phone reads off the panel as drawn once its layout has settled.
    std::optional<std::string> scanned()
    {
        // Runs the pending layout and paint work first, or the picture could show the code from
        // before the last change.
        QCoreApplication::processEvents();
        return testing::scan_qr(*code(), dir.file("qr.png"));
    }

    // Builds the expected link with the ID and name already escaped: "@" is %40, a space %20 and
    // "&" %26. The amount is given with two decimals.
    static std::string link(const std::string &amount, const std::string &bill)
    {
        return "upi://pay?pa=chai.corner%40okaxis&pn=Chai%20%26%20Snacks&am=" + amount
            + "&cu=INR&tn=Bill%20" + bill;
    }

    std::string vada;
};

TEST_F(UpiCodeTest, TheCodeCarriesTheTotalAndTheNextBillThroughEveryChange)
{
    panel->add_to_cart(vada, "Vada Pav", Decimal::parse("32.50"));
    panel->add_to_cart(vada, "Vada Pav", Decimal::parse("32.50"));
    EXPECT_FALSE(code_shown()) << "cash is chosen";
    pay_mode(1)->click();
    ASSERT_TRUE(code_shown());
    EXPECT_EQ(scanned(), link("65.00", "T-0001"));
    EXPECT_EQ(child<QLabel>(*panel, "upiAmount")->text(), QStringLiteral("₹65.00"));
    EXPECT_EQ(child<QLabel>(*panel, "upiPayee")->text(), QStringLiteral("Chai & Snacks\nchai.corner@okaxis"));

    // The code follows each change at once: 3 × 32.50 = 97.50, then 97.50 + 20 = 117.50, and with
    // the Vada Pav line removed 20.00 is left.
    plus(rows().at(0))->click();
    EXPECT_EQ(scanned(), link("97.50", "T-0001"));
    panel->add_to_cart(tea, "Masala Tea", Decimal(20));
    EXPECT_EQ(scanned(), link("117.50", "T-0001"));
    remove(rows().at(0))->click();
    // The number stays T-0001 through all these changes, because it is that of the next bill and
    // none has been saved yet.
    EXPECT_EQ(scanned(), link("20.00", "T-0001"));

    answers.box();
    pay_btn()->click();
    EXPECT_FALSE(code_shown()) << "the next order starts in cash";
    panel->add_to_cart(vada, "Vada Pav", Decimal::parse("32.50"));
    pay_mode(1)->click();
    // Paying has used up T-0001, so the code for the next order carries T-0002.
    EXPECT_EQ(scanned(), link("32.50", "T-0002"));

    clear_btn()->click();
    // With an empty order the whole payment view goes, not just the code inside it.
    EXPECT_FALSE(child<UpiPaymentView>(*panel, "upiPayment")->isVisible()) << "no code for nothing";
}

TEST_F(UpiCodeTest, OnlyUpiWithAValidIdShowsACodeAndAMissingIdIsNamed)
{
    panel->add_to_cart(vada, "Vada Pav", Decimal::parse("32.50"));
    for (int mode : { 0, 2 }) {
        pay_mode(mode)->click();
        EXPECT_FALSE(child<UpiPaymentView>(*panel, "upiPayment")->isVisible()) << mode;
    }

    // A null entry stands for a setting that was never stored; its row is deleted below. The
    // others are stored but are not of the form name@bank.
    const char *not_ids[] = { nullptr, "", "chaicorner", "chai corner@okaxis", "@okaxis" };
    for (const char *vpa : not_ids) {
        SCOPED_TRACE(vpa ? vpa : "(unset)");
        if (vpa)
            db.set_setting("upi_vpa", vpa);
        else
            brewnest::testing::db_conn(db).exec("DELETE FROM settings WHERE key = 'upi_vpa'");
        // Going to cash and back to UPI makes the panel read the setting again, since writing to
        // the store does not tell it of the change.
        pay_mode(0)->click();
        pay_mode(1)->click();
        EXPECT_FALSE(code_shown());
        ASSERT_TRUE(hint()->isVisible());
        EXPECT_EQ(hint()->text(), QStringLiteral("Set the shop's UPI ID in Admin → Receipt"));
    }

    // Set on the Admin tab meanwhile: the code is there when billing shows again.
    db.set_setting("upi_vpa", "chai.corner@okaxis");
    // Hiding and showing does what a change of tabs does; showing the panel must be enough to pick
    // up the new ID without another click on UPI.
    panel->hide();
    panel->show();
    EXPECT_FALSE(hint()->isVisible());
    EXPECT_EQ(scanned(), link("32.50", "T-0001"));
}

TEST(CheckoutRules, GstRateSettingFallsBackToFive)
{
    testing::TempDir dir;
    LocalDB db(dir.file("b.db"));
    // Text that is no number falls back to 5, and so does "NaN", which a decimal parser may accept
    // but which would spoil every sum. Usable values are taken as they are, fractions included.
    const std::pair<const char *, Decimal> cases[] = {
        {"", Decimal(5)}, {"12", Decimal(12)}, {"abc", Decimal(5)}, {"NaN", Decimal(5)}, {"18.5", Decimal::parse("18.5")}};
    for (const auto &[text, rate] : cases) {
        db.set_setting("gst_rate", text);
        EXPECT_EQ(shop_gst_rate(db), rate) << text;
    }
    ItemRow item;
    item.gst_rate = "Infinity";
    // An infinite rate counts as no rate at all, so the result is empty.
    EXPECT_FALSE(item_gst_rate(item));
    item.gst_rate = "0";
    // Zero is a real rate and must not be mistaken for a missing one, or a tax-free item would be
    // treated as having no rate of its own.
    EXPECT_EQ(item_gst_rate(item), std::optional<Decimal>(Decimal(0)));
}

} // namespace
} // namespace brewnest
