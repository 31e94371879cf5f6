/*
 * Checks the plain text of bill receipts and day reports row by row, partly against golden files
 * and partly against rows written out here. Most tests format a bill from the same two tea shop
 * items, split the text into rows and pick out the row in question by how it begins.
 * format_receipt is tested directly for layout, tax and dates, and bill_receipt_text for what a
 * ReceiptLayout adds, such as the UPI payment rows. Widths count code points, not bytes, so spaces
 * in the expected rows are significant.
 */
#include "billing/receipt_text.h"

#include "core/errors.h"
#include "golden.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

using brewnest::bill_receipt_text;
using brewnest::BillForReceipt;
using brewnest::CartLine;
using brewnest::DayReportItem;
using brewnest::Decimal;
using brewnest::format_day_report;
using brewnest::format_receipt;
using brewnest::ReceiptLayout;
using brewnest::testing::read_fixture;

namespace {

Decimal d(const char *text)
{
    return Decimal::parse(text);
}

// Two teas at 12 and a lassi at 20 make the 44.00 that most tests pass as the total. Neither line
// has a tax rate of its own, so the shop's rate applies.
const std::vector<CartLine> TEA_AND_LASSI
    = { { std::string("tea"), "SMALL TEA", d("12"), 2 }, { std::string("lassi"), "LASSI", d("20"), 1 } };

// A line feed at the very end adds no empty row, so tests that care about the text's end look at
// the text itself.
std::vector<std::string> rows_of(const std::string &text)
{
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row))
        rows.push_back(row);
    return rows;
}

std::string row_starting(const std::string &text, const std::string &prefix)
{
    for (const auto &row : rows_of(text))
        if (row.rfind(prefix, 0) == 0)
            return row;
    return "<none>";
}

// Fixes everything below the header, so the cases vary only what header_rows returns.
std::string simple_receipt(const std::string &shop, const std::string &address, const std::string &phone = "",
    const std::string &tpl = "simple", const std::string &gstin = "")
{
    return format_receipt(shop, address, "T-0001", "2024-05-01T15:50:00", TEA_AND_LASSI, Decimal(),
        d("44.00"), "cash", phone, tpl, gstin);
}

// The receipt rows between the opening rule and the first dashed rule.
std::vector<std::string> header_rows(const std::string &receipt)
{
    std::vector<std::string> rows;
    for (const auto &row : rows_of(receipt)) {
        if (row.rfind("-----", 0) == 0)
            break;
        // Skips the opening rule; the loop has already ended at the first dashed rule, so the bill
        // number and the lines never get in.
        if (row.rfind("=====", 0) != 0)
            rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(FormatReceipt, ExampleBillsMatchTheirGoldenFiles)
{
    const std::string gst = format_receipt("Demo Tea Shop", "", "T-0007", "2024-05-01T15:50:00",
        TEA_AND_LASSI, Decimal(), d("44.00"), "cash", "", "gst_cgst_sgst", "", Decimal(5), 32);
    // The golden file ends with a line feed and the receipt does not, hence the one added here.
    EXPECT_EQ(gst + "\n", read_fixture("receipt/example_gst_32.txt"));
    EXPECT_NE(gst.back(), '\n');

    // Leaves rate and width to their defaults. The template is a GST one, but a complimentary bill
    // has its own golden file.
    const std::string free = format_receipt("Demo Tea Shop", "", "T-0007", "2024-05-01T15:50:00",
        TEA_AND_LASSI, Decimal(), Decimal(0), "complimentary", "", "gst_cgst_sgst");
    EXPECT_EQ(free + "\n", read_fixture("receipt/example_complimentary_32.txt"));
}

TEST(FormatReceipt, FortyEightColumnsWithAddressPhoneGstinAndDiscount)
{
    // The address mixes line endings, has a blank line and pads its last line. Parts are trimmed
    // and blank ones dropped, which leaves two rows. The cola brings its own rate of 18, while the
    // chai falls back to the shop's 5.
    const std::string text
        = format_receipt("Chai Point", "12 MG Road\r\n\r\n  Bengaluru  ", "T-0123", "2024-12-31T23:59:59",
            { { std::nullopt, "MASALA CHAI", d("15"), 3 }, { std::nullopt, "COLA", d("40"), 1, d("18") } },
            d("5"), d("80.00"), "UPI", "98450 12345", "gst_igst", "29ABCDE1234F1Z5", Decimal(5), 48);
    // Prices include the tax, so it is taken out of the line amounts: 40 x 18 / 118 = 6.10 for the
    // cola and 45 x 5 / 105 = 2.14 for the chai. When a row cannot be centred evenly, the spare
    // blank goes to the right: "Bengaluru" leaves 39 blanks, 19 before it and 20 after.
    const std::vector<std::string> expected = {
        std::string(48, '='),
        "                   Chai Point                   ",
        "                   12 MG Road                   ",
        "                   Bengaluru                    ",
        "                Ph: 98450 12345                 ",
        "             GSTIN: 29ABCDE1234F1Z5             ",
        std::string(48, '-'),
        "Bill #: T-0123",
        "Date: 31-12-2024 11:59 PM",
        std::string(48, '-'),
        "MASALA CHAI x3                             45.00",
        "COLA x1                                    40.00",
        std::string(48, '-'),
        "Subtotal                                   85.00",
        "Discount                                    5.00",
        "GST @18.00%                                 6.10",
        "IGST @18.00%                                6.10",
        "GST @5.00%                                  2.14",
        "IGST @5.00%                                 2.14",
        "TOTAL                                      80.00",
        "Payment: UPI",
        std::string(48, '='),
        "             Thank you! Visit again             ",
    };
    EXPECT_EQ(rows_of(text), expected);
}

TEST(FormatReceipt, HeaderRowsFollowTheAddressPhoneAndGstinRules)
{
    struct Case {
        const char *what;
        std::string receipt;
        std::vector<std::string> header;
    };
    // The name has 34 characters and is printed whole on 32 columns, but an address line is cut at
    // 32, here just after a blank. The GSTIN row needs both a GST template and a number. The Hindi
    // rows would sit too far left if widths were counted in bytes, since each of those letters
    // takes three.
    const Case cases[] = {
        { "long shop name printed whole", simple_receipt("The Great Indian Tea And Snacks Co", ""),
            { "The Great Indian Tea And Snacks Co" } },
        { "long address line cut to the width",
            simple_receipt("Chai", "Shop 4, Ground Floor, Sai Krupa Complex"),
            { "              Chai              ", "Shop 4, Ground Floor, Sai Krupa " } },
        { "blank address parts dropped", simple_receipt("Chai", "\r\n \n\t\r\n"),
            { "              Chai              " } },
        { "gst template without gstin", simple_receipt("Chai", "", "", "gst_cgst_sgst", ""),
            { "              Chai              " } },
        { "simple template with gstin", simple_receipt("Chai", "", "", "simple", "29ABCDE1234F1Z5"),
            { "              Chai              " } },
        { "template trimmed and lower-cased",
            simple_receipt("Chai", "", "", "  GST_IGST ", "29ABCDE1234F1Z5"),
            { "              Chai              ", "     GSTIN: 29ABCDE1234F1Z5     " } },
        { "phone", simple_receipt("Chai", "", "080-2345"),
            { "              Chai              ", "          Ph: 080-2345          " } },
        { "widths in code points", simple_receipt("चाय घर", "कोरमंगला"),
            { "             चाय घर             ", "            कोरमंगला            " } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(header_rows(c.receipt), c.header);
    }
}

TEST(FormatReceipt, GstRowsOnlyForChargedGstBills)
{
    const auto receipt
        = [](const std::string &tpl, const std::string &mode, const char *total, const char *discount = "0") {
              return format_receipt("Chai", "", "T-0001", "2024-05-01T15:50:00", TEA_AND_LASSI, d(discount),
                  d(total), mode, "", tpl);
          };
    struct Case {
        const char *what;
        std::string text;
        std::string gst_row, total_row, payment_row, discount_row;
    };
    // Tax in 44.00 at 5% is 44 x 5 / 105 = 2.095, printed as 2.10. The tax row goes away when the
    // bill is complimentary, when the discount of 44 leaves nothing to pay, or when the template
    // is not a GST one. The payment mode is recognised in any case and printed in capitals.
    const Case cases[] = {
        { "igst, cash", receipt("gst_igst", "cash", "44.00"), "GST @5.00%                  2.10",
            "TOTAL                      44.00", "Payment: CASH", "<none>" },
        { "complimentary at igst", receipt("gst_igst", "Complimentary", "0"), "<none>",
            "TOTAL                       0.00", "Payment: COMPLIMENTARY", "<none>" },
        { "zero total", receipt("gst_cgst_sgst", "upi", "0", "44"), "<none>",
            "TOTAL                       0.00", "Payment: UPI", "Discount                   44.00" },
        { "empty template counts as simple", receipt("", "cash", "44.00"), "<none>",
            "TOTAL                      44.00", "Payment: CASH", "<none>" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(row_starting(c.text, "GST @"), c.gst_row);
        EXPECT_EQ(row_starting(c.text, "TOTAL"), c.total_row);
        EXPECT_EQ(row_starting(c.text, "Payment"), c.payment_row);
        EXPECT_EQ(row_starting(c.text, "Discount"), c.discount_row);
    }
    // The dash takes three bytes but one column, so the text is 25 wide and leaves 3 blanks before
    // it and 4 after.
    EXPECT_EQ(row_starting(receipt("gst_igst", "Complimentary", "0"), "   COMPLIMENTARY"),
        "   COMPLIMENTARY \u2014 No charge    ");
    EXPECT_EQ(row_starting(receipt("gst_igst", "cash", "44.00"), "   COMPLIMENTARY"), "<none>");
}

TEST(BillReceipt, LaidOutWithTheLayoutsShopRateAndWidth)
{
    const BillForReceipt bill { "T-0007", "2024-05-01T15:50:00", TEA_AND_LASSI, Decimal(), d("44.00"), "cash",
        "" };
    // A layout left at its defaults gives the demo name, the simple template and 32 columns.
    const std::string plain = bill_receipt_text(ReceiptLayout {}, bill);
    EXPECT_NE(plain.find("Demo Tea Shop"), std::string::npos);
    EXPECT_EQ(row_starting(plain, "GST @"), "<none>");
    // The first row is a rule of plain ASCII, so its size in bytes is the width of the receipt.
    EXPECT_EQ(rows_of(plain).front().size(), 32u);

    ReceiptLayout gst;
    gst.shop_name = "Chai Point";
    gst.receipt_template = "gst_igst";
    gst.gst_rate = d("12");
    gst.width = 48;
    const std::string wide = bill_receipt_text(gst, bill);
    EXPECT_NE(wide.find("Chai Point"), std::string::npos);
    EXPECT_EQ(rows_of(wide).front().size(), 48u);
    // The lines carry no rate of their own, so the shop rate applies to all of them.
    EXPECT_EQ(row_starting(wide, "GST @"), "GST @12.00%                                 4.71");
}

TEST(BillReceipt, ACounterCodeGetsItsRowUnderTheBillNumber)
{
    BillForReceipt bill { "A-0007", "2024-05-01T15:50:00", TEA_AND_LASSI, Decimal(), d("44.00"), "cash", "" };
    // The same bill is laid out before and after the code is set, so comparing the row counts
    // shows that exactly one row is added and none is lost.
    const auto without = rows_of(bill_receipt_text(ReceiptLayout {}, bill));
    bill.counter_code = "A";
    const auto with = rows_of(bill_receipt_text(ReceiptLayout {}, bill));
    ASSERT_EQ(with.size(), without.size() + 1);
    const auto number = std::find(with.begin(), with.end(), "Bill #: A-0007");
    ASSERT_NE(number, with.end());
    EXPECT_EQ(*(number + 1), "Counter: A");
}

TEST(BillReceipt, AUpiBillEndsWithItsPaymentLinkAndUpiIdBeforeTheFooter)
{
    ReceiptLayout layout;
    layout.upi_vpa = "chai.corner@okaxis";
    layout.upi_payee_name = "Chai & Snacks";
    const BillForReceipt bill { "T-0042", "2024-05-01T15:50:00", TEA_AND_LASSI, Decimal(), d("44.00"), "upi",
        "" };
    const std::vector<std::string> rows = rows_of(bill_receipt_text(layout, bill));
    // Counted from the end because the payment rows come last: rule, caption, link, UPI ID and
    // footer. The link row is neither cut nor centred although it is far wider than 32 columns, as
    // a shortened link would lose its amount.
    const std::vector<std::string> tail(rows.end() - 5, rows.end());
    EXPECT_EQ(tail,
        (std::vector<std::string> { std::string(32, '='), "       Scan to pay by UPI       ",
            "upi://pay?pa=chai.corner%40okaxis&pn=Chai%20%26%20Snacks&am=44.00&cu=INR&tn=Bill%20T-0042",
            "   UPI ID: chai.corner@okaxis   ", "     Thank you! Visit again     " }));
    EXPECT_EQ(rows[rows.size() - 6], "Payment: UPI");

    // The function object is called on the spot to get a copy of the layout at 48 columns. The UPI
    // ID row has 26 characters, so it is centred with 11 blanks on each side instead of 3.
    const std::vector<std::string> wide = rows_of(bill_receipt_text(
        [&] {
            ReceiptLayout at48 = layout;
            at48.width = 48;
            return at48;
        }(),
        bill));
    EXPECT_EQ(
        wide[wide.size() - 2], std::string(11, ' ') + "UPI ID: chai.corner@okaxis" + std::string(11, ' '));
}

TEST(BillReceipt, TheUpiCodeIsPrintedOnlyWhenThereIsSomethingToPayToAValidUpiId)
{
    struct Case {
        const char *what;
        const char *vpa;
        bool every_bill;
        const char *mode;
        const char *total;
        bool printed;
    };
    // The every-bill setting widens the code to other payment modes but does not override the
    // remaining conditions: an amount above zero and a valid UPI ID. A total of 0.004 rounds to
    // 0.00 and so asks for nothing.
    const Case cases[] = {
        { "upi bill", "chai@okaxis", false, "upi", "44.00", true },
        { "mode in capitals", "chai@okaxis", false, "UPI", "44.00", true },
        { "cash bill", "chai@okaxis", false, "cash", "44.00", false },
        { "cash bill, every bill", "chai@okaxis", true, "cash", "44.00", true },
        { "complimentary, every bill", "chai@okaxis", true, "complimentary", "0", false },
        { "nothing to pay", "chai@okaxis", false, "upi", "0.00", false },
        { "below a paisa", "chai@okaxis", false, "upi", "0.004", false },
        { "no upi id", "", true, "upi", "44.00", false },
        { "not a upi id", "chai corner", false, "upi", "44.00", false },
    };
    for (const Case &c : cases) {
        ReceiptLayout layout;
        layout.upi_vpa = c.vpa;
        layout.upi_qr_every_bill = c.every_bill;
        const BillForReceipt bill { "T-0042", "2024-05-01T15:50:00", TEA_AND_LASSI, Decimal(), d(c.total),
            c.mode, "" };
        const std::string text = bill_receipt_text(layout, bill);
        // The link row, the caption and receipt_upi must agree in every case, so a receipt cannot
        // show a caption without a code or the reverse.
        EXPECT_EQ(row_starting(text, "upi://pay?") != "<none>", c.printed) << c.what;
        EXPECT_EQ(text.find("Scan to pay by UPI") != std::string::npos, c.printed) << c.what;
        EXPECT_EQ(brewnest::receipt_upi(layout, bill).has_value(), c.printed) << c.what;
    }
}

TEST(FormatReceipt, LineRowsAreCutToTheLabelWidth)
{
    const std::string text = format_receipt("Chai", "", "T-0001", "2024-05-01T15:50:00",
        { { std::nullopt, "PANEER BUTTER MASALA ROLL", d("120"), 2 },
            { std::nullopt, "मसाला चाय", d("15.5"), 1 },
            { std::nullopt, "MASALA CHAI SPECIAL", d("10"), 12 } },
        Decimal(), d("275.50"), "cash");
    // The label, quantity included, gets 22 columns and the amount the other 10. "PANEER BUTTER
    // MASALA R" fills the 22 exactly.
    EXPECT_EQ(row_starting(text, "PANEER"), "PANEER BUTTER MASALA R    240.00");
    EXPECT_EQ(row_starting(text, "मसाला"), "मसाला चाय x1               15.50");
    EXPECT_EQ(row_starting(text, "MASALA"), "MASALA CHAI SPECIAL x1    120.00");
    // The subtotal is summed from the lines and not derived from the total passed in: 240.00 +
    // 15.50 + 120.00 = 375.50.
    EXPECT_EQ(row_starting(text, "Subtotal"), "Subtotal                  375.50");

    // A bill without lines is laid out as well and has a subtotal of zero.
    const std::string empty
        = format_receipt("Chai", "", "T-0002", "2024-05-01T15:50:00", {}, Decimal(), Decimal(), "cash");
    EXPECT_EQ(row_starting(empty, "Subtotal"), "Subtotal                    0.00");
}

TEST(FormatReceipt, DateIsLocalForInstantsWithAnOffsetAndAsWrittenOtherwise)
{
    // The zone belongs to the whole process, and tzset makes the C library take up the new value.
    // Both must run before the first receipt is formatted, or the expected hours would depend on
    // the machine.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    struct Case {
        const char *created_at, *shown;
    };
    // Times without an offset are shown as written, and seconds are dropped. Times with one are
    // moved to local time, here 5:30 ahead of UTC: 10:20 becomes 03:50 PM, and 18:45 on 30 April
    // becomes 12:15 AM on 1 May, so the date can change too.
    const Case cases[] = {
        { "2024-05-01T15:50:00", "Date: 01-05-2024 03:50 PM" },
        { "2024-05-01T00:05:00", "Date: 01-05-2024 12:05 AM" },
        { "2024-05-01T12:30:59.999999", "Date: 01-05-2024 12:30 PM" },
        { "2024-05-01 09:07", "Date: 01-05-2024 09:07 AM" },
        { "2024-05-01T10:20:30.123456+00:00", "Date: 01-05-2024 03:50 PM" },
        { "2024-04-30T18:45:00Z", "Date: 01-05-2024 12:15 AM" },
        { "2024-05-01T15:50:00+05:30", "Date: 01-05-2024 03:50 PM" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.created_at);
        const std::string text
            = format_receipt("Chai", "", "T-0001", c.created_at, TEA_AND_LASSI, Decimal(), d("44"), "cash");
        EXPECT_EQ(row_starting(text, "Date: "), c.shown);
    }
    // A time that cannot be read raises an error instead of printing a receipt with a wrong or
    // empty date.
    EXPECT_THROW(format_receipt("Chai", "", "T-0001", "yesterday", TEA_AND_LASSI, Decimal(), d("44"), "cash"),
        brewnest::UserError);
}

TEST(FormatDayReport, ExampleMatchesItsGoldenFile)
{
    // The zone is given in seconds: 19800 is 5 hours 30 minutes ahead of UTC, so the printing time
    // does not depend on the zone of the machine.
    const QDateTime printed_at(QDate(2024, 5, 1), QTime(21, 5), QTimeZone(19800));
    const std::string text = format_day_report("Demo Tea Shop", "2024-05-01", printed_at,
        { { std::string("1"), "SMALL TEA", 2, d("24.00") }, { std::string("33"), "LASSI", 1, d("20.00") } });
    EXPECT_EQ(text + "\n", read_fixture("receipt/day_report.txt"));
}

TEST(FormatDayReport, EdgeRows)
{
    const QDateTime printed_at(QDate(2024, 5, 1), QTime(7, 3), Qt::UTC);
    const std::string empty = format_day_report("", "01 May", printed_at, {});
    // An empty shop name leaves out its row instead of printing a blank one. Without items the
    // rule under the column heads is followed directly by the rule above the total.
    EXPECT_EQ(rows_of(empty),
        (std::vector<std::string> {
            std::string(32, '='),
            "       CURRENT DAY REPORT       ",
            "DT:01 May TM:07:03",
            std::string(32, '-'),
            "CODE ITEM            QTY     AMT",
            std::string(32, '-'),
            std::string(32, '-'),
            "TOTAL                 0.00 00.00",
            std::string(32, '='),
        }));
    // Text that is not a full date, whether too short or with something behind it, is printed as
    // it was given.
    EXPECT_EQ(row_starting(format_day_report("", "2024-05", printed_at, {}), "DT:"), "DT:2024-05 TM:07:03");
    EXPECT_EQ(
        row_starting(format_day_report("", "24-05-01-x", printed_at, {}), "DT:"), "DT:24-05-01-x TM:07:03");

    const std::string text = format_day_report("Chai", "2024-05-01", printed_at,
        { { std::nullopt, "PANEER BUTTER MASALA", 12, d("1440") },
            { std::string("12345"), "मसाला चाय स्पेशल", 1, d("15.5") } });
    const auto rows = rows_of(text);
    // Nine rows as in the empty report, one for the shop name and two for each of the two items
    // make 14, with the items at indexes 7 to 10.
    ASSERT_EQ(rows.size(), 14u);
    // The code column is four wide plus a blank, so an item without a code starts after five
    // blanks. The name is cut to 12 characters.
    EXPECT_EQ(rows[7], "     PANEER BUTTE");
    EXPECT_EQ(rows[8], "     12.000 1440.00   0.00");
    // A code of five characters is printed whole and pushes the name one column to the right. The
    // name is still cut at 12 code points, even in the middle of a written syllable.
    EXPECT_EQ(rows[9], "12345 मसाला चाय स्");
    EXPECT_EQ(rows[10], "      1.000   15.50   0.00");
    // The total adds up the amounts of the items: 1440 + 15.50 = 1455.50.
    EXPECT_EQ(rows[12], "TOTAL              1455.50 00.00");
}
