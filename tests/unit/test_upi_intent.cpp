/*
 * Checks how a UPI payment link is built and recognised, mostly through tables of input and
 * expected result. The id check and the percent encoder are tested alone first, then the whole
 * link, which relies on both rules: a bad id throws and the fields appear encoded. The last table
 * covers the reverse question, whether a line of text is such a link.
 */
#include "billing/upi_intent.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>

using brewnest::Decimal;
using brewnest::is_valid_upi_vpa;
using brewnest::upi_payment_link;
using brewnest::upi_percent_encode;
using brewnest::UserError;

TEST(UpiVpa, AcceptsNameAtHandleOnly)
{
    struct Case {
        const char *vpa;
        bool valid;
    };
    // Letters, digits, '.', '_' and '-' pass before the '@', and the handle may hold '.' and '-'.
    // Nothing is trimmed, so the trailing space in the last case makes the id invalid.
    const Case cases[] = {
        { "chai.corner@okaxis", true },
        { "ravi_kumar-99@ybl", true },
        { "9876543210@paytm", true },
        { "shop@bank.co-op", true },
        { "", false },
        { "chaicorner", false },
        { "@okaxis", false },
        { "chai@", false },
        { "chai@ok@axis", false },
        { "chai corner@okaxis", false },
        { "chai@ok_axis", false }, // '_' belongs before the '@' only
        { "chai+1@okaxis", false },
        { "chäi@okaxis", false },
        { "chai@okaxis ", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_valid_upi_vpa(c.vpa), c.valid) << "'" << c.vpa << "'";
}

TEST(UpiPercentEncode, KeepsUnreservedAndEncodesEveryOtherByte)
{
    struct Case {
        const char *text;
        const char *encoded;
    };
    // Encoding works on UTF-8 bytes, not characters: each of the three Devanagari code points
    // takes three bytes, so they become nine escapes, with upper-case hex digits.
    const Case cases[] = {
        { "AZaz09-._~", "AZaz09-._~" },
        { "Chai Corner", "Chai%20Corner" },
        { "Tea & Snacks", "Tea%20%26%20Snacks" },
        { "a=b?c/d#e+f%", "a%3Db%3Fc%2Fd%23e%2Bf%25" },
        { "chai@okaxis", "chai%40okaxis" },
        { "चाय", "%E0%A4%9A%E0%A4%BE%E0%A4%AF" },
        { "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(upi_percent_encode(c.text), c.encoded) << c.text;
}

TEST(UpiPaymentLink, CarriesTheTotalWithTwoDecimalsAndTheBillAsNote)
{
    struct Case {
        const char *amount;
        const char *am;
    };
    // On a tie the last kept digit ends up even: 12.345 stays at 12.34, while 12.355 goes up to
    // 12.36.
    const Case cases[] = {
        { "65", "65.00" },
        { "65.5", "65.50" },
        { "0.01", "0.01" },
        { "12.345", "12.34" }, // half to even, as bill totals round
        { "12.355", "12.36" },
        { "100000", "100000.00" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(upi_payment_link("chai.corner@okaxis", "Chai Corner", Decimal::parse(c.amount), "T-0042"),
            std::string("upi://pay?pa=chai.corner%40okaxis&pn=Chai%20Corner&am=") + c.am
                + "&cu=INR&tn=Bill%20T-0042")
            << c.amount;
    }
}

TEST(UpiPaymentLink, RefusesAnInvalidIdOrAnAmountOfNothing)
{
    EXPECT_THROW(upi_payment_link("chaicorner", "Chai", Decimal(65), "T-1"), UserError);
    EXPECT_THROW(upi_payment_link("chai@okaxis", "Chai", Decimal(0), "T-1"), UserError);
    // 0.004 is above zero but would print as 0.00, so the refusal has to consider the amount after
    // rounding.
    EXPECT_THROW(upi_payment_link("chai@okaxis", "Chai", Decimal::parse("0.004"), "T-1"), UserError);
    EXPECT_THROW(upi_payment_link("chai@okaxis", "Chai", Decimal(-5), "T-1"), UserError);
}

TEST(UpiPaymentLinkRow, IsAWholeRowOfALinkOnly)
{
    struct Case {
        const char *row;
        bool link;
    };
    const Case cases[] = {
        { "upi://pay?pa=chai%40okaxis&pn=Chai&am=65.00&cu=INR&tn=Bill%20T-0042", true },
        { "upi://pay?", true },
        { "", false },
        { "upi://pay", false },
        { "UPI://pay?pa=chai%40okaxis", false },
        { " upi://pay?pa=chai%40okaxis", false }, // a centred row is text
        { "upi://pay?pa=chai%40okaxis x2      65.00", false },
        { "upi://pay?pa=chai\t", false },
        { "upi://pay?pa=chai\x7f", false },
        { "Pay upi://pay?pa=chai%40okaxis", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(brewnest::is_upi_payment_link(c.row), c.link) << "'" << c.row << "'";
}
