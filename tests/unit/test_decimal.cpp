/*
 * Checks Decimal mostly through text: values enter by parse or from_double, go through the
 * operators, quantize or to_integer, and come out by to_string or to_fixed. Comparing the printed
 * form matters because equality between decimals ignores trailing zeros, so a lost exponent would
 * otherwise pass unnoticed. Most tests walk a table of cases and print the current one when a
 * check fails. Together they fix the rules a change must keep: 28-digit results, ties rounded to
 * the even digit, exponents up to 9999 either way, and a given exception type for each kind of
 * failure.
 */
#include "core/decimal.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using brewnest::Decimal;

namespace {

// Goes through the throwing parse, so a mistyped literal in a table ends the test with an
// exception instead of quietly testing another value.
Decimal d(const char *text)
{
    return Decimal::parse(text);
}

struct TextCase {
    const char *input;
    const char *printed;
};

TEST(Decimal, ParseKeepsTheExponentAndPrintsTheGeneralDecimalForms)
{
    // The printed form follows the digits and the exponent, not just the value. "100E-2" is the
    // digits 100 with exponent -2, hence 1.00, and "0.00E5" has exponent -2 + 5 = 3, hence 0E+3.
    // Plain notation reaches down to 0.000001; one more zero switches to 1E-7. Leading zeros go,
    // trailing zeros stay.
    const std::vector<TextCase> cases = {
        { "0", "0" },
        { "12", "12" },
        { "12.00", "12.00" },
        { "25.50", "25.50" },
        { "-3.10", "-3.10" },
        { "1E+2", "1E+2" },
        { "1e2", "1E+2" },
        { "0E-7", "0E-7" },
        { "0.000001", "0.000001" },
        { "0.0000001", "1E-7" },
        { "12.", "12" },
        { ".5", "0.5" },
        { "1e-3", "0.001" },
        { "  7 \t", "7" },
        { "+4.0", "4.0" },
        { "007.50", "7.50" },
        { "00", "0" },
        { "0.015", "0.015" },
        { "100E-2", "1.00" },
        { "123E+1", "1.23E+3" },
        { "0.00E5", "0E+3" },
        // Parsing keeps every digit, even past the arithmetic precision.
        { "1234567890123456789012345678901", "1234567890123456789012345678901" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Decimal::parse(c.input).to_string(), c.printed);
    }
}

TEST(Decimal, RefusesMalformedAndNonFiniteText)
{
    // Exponents of five digits or more are refused in both directions, while 9999 is still
    // accepted by the tests further down. Spaces around a number are fine, but not between digits.
    for (const char *text :
        { "", " ", "abc", "1,000", "₹12", "12 34", "1e", "1e+", ".", "-", "--1", "1.2.3", "NaN", "nan",
            "-Infinity", "Inf", "sNaN", "0x10", "1e99999999999", "1E+10000", "1e999999", "1e-10000" }) {
        SCOPED_TRACE(text);
        // A non-zero start value shows whether a failed try_parse leaves its output alone; writing
        // a zero or a half-read number into it would break the equality below.
        Decimal out(42);
        EXPECT_FALSE(Decimal::try_parse(text, out));
        EXPECT_EQ(out, Decimal(42));
        EXPECT_THROW(Decimal::parse(text), brewnest::UserError);
    }
}

TEST(Decimal, FromDoubleUsesTheShortestText)
{
    // The double nearest to 0.1 is not exactly a tenth, so the digits must be the shortest that
    // identify the double, not its full binary expansion. Whole numbers gain a ".0" until 1e16,
    // where the exponent form takes over.
    EXPECT_EQ(Decimal::from_double(22.5).to_string(), "22.5");
    EXPECT_EQ(Decimal::from_double(0.1).to_string(), "0.1");
    EXPECT_EQ(Decimal::from_double(12.0).to_string(), "12.0");
    EXPECT_EQ(Decimal::from_double(100.0).to_string(), "100.0");
    EXPECT_EQ(Decimal::from_double(0.0).to_string(), "0.0");
    EXPECT_EQ(Decimal::from_double(0.0001).to_string(), "0.0001");
    EXPECT_EQ(Decimal::from_double(0.00001).to_string(), "0.00001");
    EXPECT_EQ(Decimal::from_double(1e16).to_string(), "1E+16");
    EXPECT_EQ(Decimal::from_double(1234567890123456.0).to_string(), "1234567890123456.0");
    // Infinity and NaN fail with the same exception type as malformed text, so a caller needs one
    // handler for both.
    EXPECT_THROW(Decimal::from_double(std::numeric_limits<double>::infinity()), brewnest::UserError);
    EXPECT_THROW(Decimal::from_double(std::nan("")), brewnest::UserError);
    EXPECT_EQ(Decimal::from_double(-3.25).to_string(), "-3.25");
}

struct ArithmeticCase {
    const char *a;
    // The two tables read this differently: in the first, anything but '+', '-' and '*' divides;
    // in the far-apart one, anything but '+' and '-' multiplies. A '/' row therefore belongs in
    // the first table only.
    char op;
    const char *b;
    const char *result;
};

TEST(Decimal, ArithmeticRoundsTo28DigitsHalfEven)
{
    // Besides the rounding, the rows fix the exponent of each result. A product adds the exponents
    // (1.05 * 100 gives 105.00), a sum takes the lower one (12.50 - 0.5 gives 12.00), and an exact
    // quotient drops spare zeros (100 / 10 gives 10). Adding 0 to a 31-digit number still rounds
    // it, since the limit applies to results and not to parsed input.
    const std::vector<ArithmeticCase> cases = {
        { "1", '/', "3", "0.3333333333333333333333333333" },
        { "2", '/', "3", "0.6666666666666666666666666667" },
        { "1.00", '/', "3", "0.3333333333333333333333333333" },
        { "20", '/', "1.05", "19.04761904761904761904761905" },
        { "10", '/', "4", "2.5" },
        { "100", '/', "10", "10" },
        { "0", '/', "0.01", "0E+2" },
        { "-2.5", '/', "2", "-1.25" },
        { "1.05", '*', "100", "105.00" },
        { "1E+2", '*', "3", "3E+2" },
        { "0.1", '+', "0.2", "0.3" },
        { "12.50", '-', "0.5", "12.00" },
        { "3", '-', "3.00", "0.00" },
        { "1234567890123456789012345678901", '+', "0", "1.234567890123456789012345679E+30" },
        { "9999999999999999999999999999.5", '+', "0", "1.000000000000000000000000000E+28" },
        { "0.5000000000000000000000000000001", '*', "1", "0.5000000000000000000000000000" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        Decimal result;
        switch (c.op) {
        case '+':
            result = d(c.a) + d(c.b);
            break;
        case '-':
            result = d(c.a) - d(c.b);
            break;
        case '*':
            result = d(c.a) * d(c.b);
            break;
        default:
            result = d(c.a) / d(c.b);
            break;
        }
        EXPECT_EQ(result.to_string(), c.result);
    }
    // The divisor is zero by value although it carries an exponent of -2.
    EXPECT_THROW(d("1") / d("0.00"), std::domain_error);
}

// Operands far apart: the smaller one only decides the rounding of the larger. Results as
// Python's decimal module gives them at 28 digits with the exponent range of this type.
TEST(Decimal, AddsOperandsFarApartByTheirLeadingDigits)
{
    // Lining up 1E+9999 and 1E-9999 digit by digit would take 19999 digits, yet the result must be
    // as if that had been done. The rows around 0.5 show why a tiny remainder counts: ...677 + 0.5
    // is a tie and goes to the even ...678, ...678 + 0.5 stays, but a 1 far behind the 5 breaks
    // the tie and gives ...679. A zero operand with a huge exponent must not coarsen the other
    // one, so 0E+9999 + 1 is 1.
    const std::vector<ArithmeticCase> cases = {
        { "1E+9999", '+', "1E-9999", "1.000000000000000000000000000E+9999" },
        { "1E+9999", '-', "1E-9999", "1.000000000000000000000000000E+9999" },
        { "1E-9999", '-', "1E+9999", "-1.000000000000000000000000000E+9999" },
        { "1", '+', "1E-30", "1.000000000000000000000000000" },
        { "1", '-', "1E-30", "1.000000000000000000000000000" },
        { "1E+10", '-', "1E-100", "10000000000.00000000000000000" },
        { "0.5", '+', "1E-40", "0.5000000000000000000000000000" },
        { "9999999999999999999999999999", '+', "0.5", "1.000000000000000000000000000E+28" },
        { "1234567890123456789012345677", '+', "0.5", "1234567890123456789012345678" },
        { "1234567890123456789012345678", '+', "0.5", "1234567890123456789012345678" },
        { "1234567890123456789012345678", '+', "0.5000000000000000000000000000001",
            "1234567890123456789012345679" },
        { "1E+28", '+', "15", "1.000000000000000000000000002E+28" },
        { "1E+28", '-', "5", "9999999999999999999999999995" },
        { "1E+28", '-', "5E-9999", "1.000000000000000000000000000E+28" },
        { "1", '+', "0E-9999", "1.000000000000000000000000000" },
        { "0E+9999", '+', "1", "1" },
        { "123.45", '+', "0E-3", "123.450" },
        { "5E-9999", '-', "5E-9999", "0E-9999" },
        { "1E+9999", '*', "1E-9999", "1" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const Decimal result
            = c.op == '+' ? d(c.a) + d(c.b) : (c.op == '-' ? d(c.a) - d(c.b) : d(c.a) * d(c.b));
        EXPECT_EQ(result.to_string(), c.result);
    }
    EXPECT_LT(d("1E-9999"), d("1E+9999"));
    EXPECT_GT(d("-1E-9999"), d("-1E+9999"));
    // Same value with different digits and exponents, so comparing the stored parts one by one
    // would not be enough.
    EXPECT_EQ(d("1E+9999"), d("10E+9998"));
    EXPECT_FALSE(d("1E-9999").is_integer());
    EXPECT_THROW(d("1E+9999") * d("1E+1"), std::overflow_error);
    // A result too small for the exponent range, here -9999 - 9999, throws the same exception as
    // one too large and is not turned into zero.
    EXPECT_THROW(d("1E-9999") / d("1E+9999"), std::overflow_error);
    EXPECT_THROW(d("1E+9999").to_integer(), std::overflow_error);
    // One more than the largest signed 64-bit integer; the next line takes that largest value
    // itself, so the limit is tested from both sides.
    EXPECT_THROW(d("9223372036854775808").to_integer(), std::overflow_error);
    EXPECT_EQ(d("9223372036854775807").to_integer(), 9223372036854775807LL);
}

TEST(Decimal, QuantizeRoundsHalfToEven)
{
    // On an exact half the kept digit ends up even: 0.015 goes up to 0.02 and 0.025 goes down to
    // 0.02. 0.0251 is past the half and goes up to 0.03. Values with fewer decimals are padded, so
    // 1E+2 becomes 100.00.
    const std::vector<TextCase> cases = {
        { "0.005", "0.00" },
        { "0.015", "0.02" },
        { "0.025", "0.02" },
        { "0.035", "0.04" },
        { "-0.025", "-0.02" },
        { "0.0251", "0.03" },
        { "2", "2.00" },
        { "0.125", "0.12" },
        { "20.005", "20.00" },
        { "20.015", "20.02" },
        { "12.345", "12.34" },
        { "12.355", "12.36" },
        { "1E+2", "100.00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(d(c.input).quantize(2).to_string(), c.printed);
        EXPECT_EQ(d(c.input).to_fixed(2), c.printed);
    }
    EXPECT_EQ(d("2.5").quantize(0).to_string(), "2");
    EXPECT_EQ(d("0.0000001").to_fixed(2), "0.00");
    // 27 digits before the point leave no room for two decimals in 28 digits.
    EXPECT_EQ(d("99999999999999999999999999.99").quantize(2).to_string(), "99999999999999999999999999.99");
    EXPECT_THROW(d("999999999999999999999999999").quantize(2), std::overflow_error);
    EXPECT_THROW(d("1E+30").to_fixed(2), std::overflow_error);
    EXPECT_THROW(d("1E+9999").quantize(2), std::overflow_error);
    EXPECT_EQ(d("1E-9999").quantize(2).to_string(), "0.00");
    // A zero needs no digits for its exponent, so it can be brought to two decimals where 1E+30
    // cannot.
    EXPECT_EQ(d("0E+50").quantize(2).to_string(), "0.00");
}

// Only total and rate are inputs; the other four are the expected amounts as printed text.
struct GstCase {
    const char *total;
    const char *rate;
    const char *taxable;
    const char *tax;
    const char *cgst;
    const char *sgst;
};

// The tax-inclusive split written out with the type's own operations: the examples of the
// shop's GST receipts must come out to the paisa.
TEST(Decimal, SplitsGstOutOfInclusivePrices)
{
    const std::vector<GstCase> cases = {
        { "20.00", "5", "19.05", "0.95", "0.48", "0.47" },
        { "12.00", "5", "11.43", "0.57", "0.28", "0.29" },
        { "105.00", "5", "100.00", "5.00", "2.50", "2.50" },
        { "1.05", "5", "1.00", "0.05", "0.02", "0.03" },
        { "100.00", "18", "84.75", "15.25", "7.62", "7.63" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.total) + " at " + c.rate);
        const Decimal total = d(c.total).quantize(2);
        const Decimal factor = Decimal(1) + d(c.rate) / Decimal(100);
        // For 20.00 at 5 the factor is 1.05, and 20.00 / 1.05 = 19.047... rounds to 19.05. The
        // division has to come before the rounding to two decimals, as a factor rounded first
        // would shift the result for rates with decimals.
        const Decimal taxable = (total / factor).quantize(2);
        // Tax and the second half are found by subtraction, not by rounding on their own, so the
        // parts add up to the total again. Here tax is 0.95, half of it is 0.475 and rounds to
        // 0.48, which leaves 0.47; rounding both halves would give 0.96.
        const Decimal tax = total - taxable;
        const Decimal cgst = (tax / Decimal(2)).quantize(2);
        EXPECT_EQ(taxable.to_string(), c.taxable);
        EXPECT_EQ(tax.to_string(), c.tax);
        EXPECT_EQ(cgst.to_string(), c.cgst);
        EXPECT_EQ((tax - cgst).to_string(), c.sgst);
    }
}

TEST(Decimal, ComparesByValue)
{
    EXPECT_EQ(d("20"), d("20.00"));
    // A negative zero equals a plain one, whatever its exponent.
    EXPECT_EQ(d("0"), d("-0.00"));
    EXPECT_NE(d("20"), d("20.01"));
    EXPECT_LT(d("-1"), d("0.5"));
    EXPECT_LE(d("1E+2"), d("100"));
    EXPECT_GT(d("0.10"), d("0.09"));
    EXPECT_GE(d("3"), d("2.999"));
}

TEST(Decimal, Predicates)
{
    EXPECT_TRUE(d("0.00").is_zero());
    EXPECT_TRUE(d("-0.01").is_negative());
    EXPECT_FALSE(d("0").is_negative());
    // Decided by value, not by the exponent: 12.00 has decimals and 1E+2 has a positive exponent,
    // yet both are whole.
    EXPECT_TRUE(d("12.00").is_integer());
    EXPECT_TRUE(d("1E+2").is_integer());
    EXPECT_FALSE(d("12.50").is_integer());
    EXPECT_EQ(d("12.99").to_integer(), 12);
    // The fraction is cut off towards zero; rounding down would give -13.
    EXPECT_EQ(d("-12.99").to_integer(), -12);
    EXPECT_EQ(d("1E+3").to_integer(), 1000);
}

} // namespace
