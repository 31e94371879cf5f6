/*
 * Does base-ten arithmetic on a whole-number coefficient and a power-of-ten exponent, so 12.50 is
 * held as 1250 and -2. Text enters through try_parse, which limits the exponent but keeps every
 * digit. Nonzero sums, products and quotients end in fit_precision, which rounds half to even to
 * the precision and has checked test the exponent. Trailing zeros are kept, so 1.5 and 1.50
 * compare equal but print differently. Bad text or doubles raise UserError; impossible arithmetic
 * raises overflow_error or domain_error.
 */
#include "core/decimal.h"

#include "core/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace brewnest {

namespace {

using Coefficient = Decimal::Coefficient;

// Far past any amount of money, small enough that even a careless power of ten stays cheap.
// Operations still scale only as far as their 28-digit result needs.
constexpr long long MAX_ABS_EXPONENT = Decimal::MAX_EXPONENT;

// Powers of ten that fit 64 bits; money sums stay among them, so they take no big-number work.
constexpr int SMALL_POWERS = 20;
constexpr std::uint64_t SMALL_POWER_OF_TEN[SMALL_POWERS] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL,
    100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
    1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
    100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL };

// Reads small powers from the table and builds larger ones by repeated squaring: for 25, binary
// 11001, the result collects 10^1, 10^8 and 10^16. A negative n would give 1, so callers must pass
// a difference that is not negative.
Coefficient pow10(int n)
{
    if (n >= 0 && n < SMALL_POWERS)
        return Coefficient(SMALL_POWER_OF_TEN[n]);
    Coefficient result = 1;
    Coefficient base = 10;
    while (n > 0) {
        if (n & 1)
            result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

Coefficient abs_of(const Coefficient &value)
{
    return value < 0 ? Coefficient(-value) : value;
}

// Ignores the sign and counts zero as one digit. Below 10^19 it walks up the table: 1250 passes
// 10, 100 and 1000 and stops at 10000, giving 4. Larger values are counted from their printed
// text.
int digit_count(const Coefficient &value)
{
    if (value == 0)
        return 1;
    const Coefficient magnitude = abs_of(value);
    if (magnitude < SMALL_POWER_OF_TEN[SMALL_POWERS - 1]) {
        const auto small = magnitude.convert_to<std::uint64_t>();
        int digits = 1;
        while (digits < SMALL_POWERS && small >= SMALL_POWER_OF_TEN[digits])
            ++digits;
        return digits;
    }
    return static_cast<int>(magnitude.str().size());
}

// Divides by 10^drop, rounding half to even; the sign is kept.
Coefficient shift_right_half_even(const Coefficient &value, int drop)
{
    if (drop <= 0)
        return value;
    // Fewer digits than places dropped: below half of one unit, whatever the digits.
    if (drop > digit_count(value))
        return 0;
    const Coefficient divisor = pow10(drop);
    // Rounds the magnitude, so negative values mirror positive ones. Dropping one digit from 125
    // leaves a tie on the even 12, which stays; 135 ties on the odd 13 and becomes 14; -125 gives
    // -12.
    const Coefficient magnitude = abs_of(value);
    Coefficient quotient = magnitude / divisor;
    const Coefficient twice_rest = (magnitude % divisor) * 2;
    if (twice_rest > divisor || (twice_rest == divisor && (quotient & 1) != 0))
        ++quotient;
    return value < 0 ? Coefficient(-quotient) : quotient;
}

// A zero passes with any exponent, because its value does not depend on it.
Decimal checked(Decimal value)
{
    if (value.coefficient() != 0
        && (value.exponent() > MAX_ABS_EXPONENT || value.exponent() < -MAX_ABS_EXPONENT))
        throw std::overflow_error("decimal exponent out of range");
    return value;
}

// Rounds to PRECISION significant digits, half to even.
Decimal fit_precision(Coefficient coefficient, int exponent)
{
    // The digits cut off are added back to the exponent, so the value keeps its size: 30 digits at
    // exponent -4 become 28 digits at -2.
    const int excess = digit_count(coefficient) - Decimal::PRECISION;
    if (excess > 0) {
        coefficient = shift_right_half_even(coefficient, excess);
        exponent += excess;
        // 9.99..9 can round up to one digit more than the precision.
        if (digit_count(coefficient) > Decimal::PRECISION) {
            // After such a carry the coefficient is a one followed by zeros, so this division
            // loses nothing.
            coefficient /= 10;
            ++exponent;
        }
    }
    return checked(Decimal(std::move(coefficient), exponent));
}

// A zero keeps its exponent as General Decimal Arithmetic does, clamped to the range.
Decimal zero_at(long long exponent)
{
    return Decimal(0, static_cast<int>(std::clamp(exponent, -MAX_ABS_EXPONENT, MAX_ABS_EXPONENT)));
}

// Position of the leading digit: 123 has 2, 0.05 has -2.
long long adjusted_exponent(const Decimal &value)
{
    return static_cast<long long>(value.exponent()) + digit_count(value.coefficient()) - 1;
}

// The digits as a whole number.
Coefficient coefficient_of(const std::string &digits)
{
    // Up to 18 digits stay below 10^18 and cannot overflow the 64-bit sum. The caller must pass at
    // least one character, all of them digits, as try_parse does.
    if (digits.size() < SMALL_POWERS - 1) {
        std::uint64_t small = 0;
        for (const char digit : digits)
            small = small * 10 + static_cast<std::uint64_t>(digit - '0');
        return Coefficient(small);
    }
    // Leading zeros would make the string constructor read octal.
    const std::size_t significant = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    // For a text of zeros only, the search finds nothing and min falls back to the last position,
    // which leaves "0" and not an empty string.
    return Coefficient(digits.substr(significant));
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits of the coefficient's magnitude; money fits 64 bits and skips the big-number printer.
std::string magnitude_digits(const Coefficient &coefficient)
{
    constexpr auto bound = static_cast<long long>(SMALL_POWER_OF_TEN[18]);
    // Inside this bound neither the conversion nor the negation can overflow, and 18 digits fit
    // the buffer. to_chars writes no terminator, so the length comes from the returned pointer.
    if (coefficient > -bound && coefficient < bound) {
        const auto value = coefficient.convert_to<long long>();
        char digits[SMALL_POWERS];
        const auto printed = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
        return std::string(digits, printed.ptr);
    }
    return abs_of(coefficient).str();
}

// Takes the sign and the zero test from the coefficient, and the characters from digits, which
// must be its magnitude.
std::string plain_text(const Coefficient &coefficient, std::string digits, int exponent)
{
    std::string text = coefficient < 0 ? "-" : "";
    if (exponent >= 0) {
        text += digits;
        // 12 with exponent 3 becomes 12000, but a zero stays "0" and does not grow into "0000".
        if (coefficient != 0)
            text.append(static_cast<std::size_t>(exponent), '0');
        return text;
    }
    const auto places = static_cast<std::size_t>(-exponent);
    // Pads so that at least one digit stands before the point: 5 with exponent -2 becomes "005"
    // and is then split into 0.05.
    if (digits.size() <= places)
        digits.insert(0, places - digits.size() + 1, '0');
    text.append(digits, 0, digits.size() - places);
    text += '.';
    text.append(digits, digits.size() - places, places);
    return text;
}

} // namespace

Decimal::Decimal()
    : coefficient_(0)
{
}

Decimal::Decimal(long long value)
    : coefficient_(value)
{
}

// Stores both parts as given, without rounding or a range check; fit_precision adds both for
// results of arithmetic.
Decimal::Decimal(Coefficient coefficient, int exponent)
    : coefficient_(std::move(coefficient))
    , exponent_(exponent)
{
}

// Reads optional blanks, a sign, digits with an optional point and an optional exponent. "
// -1.250e2 " collects the digits 1250 with three after the point, so the exponent is 2 - 3 = -1
// and the value -125.0. Digits are not rounded to the precision here. On failure out is left
// untouched.
bool Decimal::try_parse(std::string_view text, Decimal &out)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;
    std::string_view body = text.substr(begin, end - begin);

    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }

    std::string digits;
    int fraction_digits = 0;
    std::size_t i = 0;
    while (i < body.size() && is_digit(body[i]))
        digits += body[i++];
    // The point itself is not stored; the count of digits after it is taken off the exponent
    // later. "5." and ".5" are both accepted.
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) {
            digits += body[i++];
            ++fraction_digits;
        }
    }
    if (digits.empty())
        return false; // also "Infinity", "NaN" and their kin: not finite

    long long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            exponent_negative = body[i] == '-';
            ++i;
        }
        const std::size_t first = i;
        while (i < body.size() && is_digit(body[i])) {
            if (exponent <= MAX_ABS_EXPONENT)
                exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        // An "e" must be followed by at least one digit, so "1e" and "1e+" are refused.
        if (i == first)
            return false;
        if (exponent_negative)
            exponent = -exponent;
    }
    // Anything left over, as in "12abc" or "1.2.3", refuses the whole text; a valid beginning is
    // not enough.
    if (i != body.size())
        return false;

    exponent -= fraction_digits;
    if (exponent > MAX_ABS_EXPONENT || exponent < -MAX_ABS_EXPONENT)
        return false;

    Coefficient coefficient = coefficient_of(digits);
    if (negative)
        coefficient = -coefficient;
    out = Decimal(std::move(coefficient), static_cast<int>(exponent));
    return true;
}

Decimal Decimal::parse(std::string_view text)
{
    Decimal value;
    if (!try_parse(text, value))
        throw UserError("Not a decimal number: " + std::string(text));
    return value;
}

Decimal Decimal::from_double(double value)
{
    if (!std::isfinite(value))
        throw UserError("Not a finite number");
    // The shortest digits that read back as `value`, in the notation of the usual float
    // text: plain with at least one decimal for 1e-4 <= |value| < 1e16 (12.0), else scientific.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (result.ec != std::errc())
        throw UserError("Not a finite number");
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const Decimal shortest = parse(text);
    const int leading_exponent = shortest.exponent_ + digit_count(shortest.coefficient_) - 1;
    // Restores the one decimal place that the scientific text lacks: 12.0 arrives as 1.2e+01, that
    // is 12 with exponent 0, and becomes 120 with exponent -1. 12.5 already has a place and is
    // returned as it is, and 1e16 keeps its exponent.
    if (leading_exponent >= -4 && leading_exponent < 16 && shortest.exponent_ >= 0)
        return Decimal(shortest.coefficient_ * pow10(shortest.exponent_ + 1), -1);
    return shortest;
}

Decimal Decimal::operator+(const Decimal &other) const
{
    const int exponent = std::min(exponent_, other.exponent_);
    // Amounts with equal exponents need no scaling: 12.50 + 0.75 is 1250 + 75 = 1325 at exponent
    // -2.
    if (exponent_ == other.exponent_)
        return fit_precision(coefficient_ + other.coefficient_, exponent);
    if (coefficient_ == 0 && other.coefficient_ == 0)
        return Decimal(0, exponent);
    if (other.coefficient_ == 0 || coefficient_ == 0) {
        // x + 0 keeps x's digits; the zero only lowers the exponent, as far as precision allows.
        const Decimal &value = coefficient_ == 0 ? other : *this;
        // For 5 + 0.00 there is room for 27 more digits, so the target is -2 and the result 5.00.
        // Without this limit, a zero with a very low exponent would pad the other operand beyond
        // the precision.
        const int room = std::max(0, PRECISION - digit_count(value.coefficient_));
        const int target = std::max(exponent, value.exponent_ - room);
        return fit_precision(value.coefficient_ * pow10(value.exponent_ - target), target);
    }
    // Exponents first: an operand wholly below the rounding digit of the result only decides
    // the rounding, so it stands in as one unit just below that digit (as General Decimal
    // Arithmetic does), and no power of ten beyond the result's width is ever built.
    const bool this_leads = adjusted_exponent(*this) >= adjusted_exponent(other);
    const Decimal &high = this_leads ? *this : other;
    const Decimal &low = this_leads ? other : *this;
    const long long sticky_below
        = std::min<long long>(high.exponent_, adjusted_exponent(high) - PRECISION - 1);
    // Example: 1E+40 + 1. The leading digits are at 40 and 0, and sticky_below is 40 - 28 - 1 =
    // 11, so the 1 adds only its sign as one unit at exponent 10. The sum has 31 digits and rounds
    // to 28. With a negative low operand the unit is subtracted, which can pull the rounding down.
    if (adjusted_exponent(low) < sticky_below) {
        const int sticky_exponent = static_cast<int>(sticky_below - 1);
        const Coefficient sum
            = high.coefficient_ * pow10(high.exponent_ - sticky_exponent) + (low.coefficient_ < 0 ? -1 : 1);
        return fit_precision(sum, sticky_exponent);
    }
    // Both operands are brought to the lower exponent: 1.5 + 0.25 becomes 150 + 25 = 175 at -2.
    const Coefficient sum
        = coefficient_ * pow10(exponent_ - exponent) + other.coefficient_ * pow10(other.exponent_ - exponent);
    return fit_precision(sum, exponent);
}

Decimal Decimal::operator-(const Decimal &other) const
{
    return *this + (-other);
}

Decimal Decimal::operator*(const Decimal &other) const
{
    // Exponents add up, so places grow: 12.50 * 0.05 is 6250 at -4, or 0.6250. Nothing is rounded
    // to money places here; quantize does that.
    const int exponent = exponent_ + other.exponent_;
    if (coefficient_ == 0 || other.coefficient_ == 0)
        return zero_at(exponent);
    return fit_precision(coefficient_ * other.coefficient_, exponent);
}

Decimal Decimal::operator/(const Decimal &other) const
{
    if (other.coefficient_ == 0)
        throw std::domain_error("division by zero");
    // The exponent an exact quotient should end with, so that 6.00 / 2 gives 3.00 and not 3.
    const int ideal = exponent_ - other.exponent_;
    if (coefficient_ == 0)
        return zero_at(ideal);

    // One guard digit past the precision plus a sticky digit, then one correct rounding.
    const int shift = digit_count(other.coefficient_) - digit_count(coefficient_) + PRECISION + 1;
    const Coefficient dividend = abs_of(coefficient_);
    const Coefficient divisor = abs_of(other.coefficient_);
    Coefficient quotient;
    Coefficient remainder;
    // Scaling gives the quotient 29 or 30 digits, so fit_precision has at least one digit to round
    // away from an inexact result. If the dividend is already much longer than the divisor, shift
    // is negative and the divisor is scaled up instead.
    if (shift >= 0) {
        const Coefficient scaled = dividend * pow10(shift);
        quotient = scaled / divisor;
        remainder = scaled % divisor;
    } else {
        const Coefficient scaled = divisor * pow10(-shift);
        quotient = dividend / scaled;
        remainder = dividend % scaled;
    }
    int exponent = ideal - shift;
    if (remainder != 0) {
        // A last digit of 0 or 5 could look like an exact value or an exact half once digits are
        // dropped. Adding one records that a remainder exists, so a 5 with more behind it becomes
        // 6 and rounds up.
        if (quotient % 5 == 0)
            ++quotient;
    } else {
        // An exact quotient drops its trailing zeros down to the ideal exponent, many at a time.
        for (const int step : { 16, 4, 1 }) {
            const Coefficient power = pow10(step);
            // 6 / 2 starts as 3 followed by 29 zeros at exponent -29; the steps 16, 4, 4, 4 and 1
            // bring it to 3 at exponent 0. The first condition stops at the ideal exponent even if
            // more zeros remain.
            while (ideal - exponent >= step && quotient % power == 0) {
                quotient /= power;
                exponent += step;
            }
        }
    }
    // The division ran on magnitudes, so the sign is set last: negative only when exactly one
    // operand is.
    if ((coefficient_ < 0) != (other.coefficient_ < 0))
        quotient = -quotient;
    return fit_precision(quotient, exponent);
}

Decimal Decimal::operator-() const
{
    return Decimal(-coefficient_, exponent_);
}

Decimal &Decimal::operator+=(const Decimal &other)
{
    // The sum is complete before it is assigned, so adding a value to itself works.
    return *this = *this + other;
}

Decimal &Decimal::operator-=(const Decimal &other)
{
    return *this = *this - other;
}

namespace {

int sign_of(const Decimal &value)
{
    return value.coefficient() < 0 ? -1 : (value.coefficient() > 0 ? 1 : 0);
}

// Signs, then leading digits, and only for equal leading digits the aligned coefficients, whose
// alignment is then bounded by the operands' own lengths.
int compare(const Decimal &a, const Decimal &b)
{
    const int sign = sign_of(a);
    if (sign != sign_of(b))
        return sign < sign_of(b) ? -1 : 1;
    if (sign == 0)
        return 0;
    const long long adjusted_a = adjusted_exponent(a);
    const long long adjusted_b = adjusted_exponent(b);
    // Multiplying by the sign reverses the order for negatives: -100 leads -5 by digits, but the
    // result is -1 because it is the smaller number.
    if (adjusted_a != adjusted_b)
        return (adjusted_a < adjusted_b ? -1 : 1) * sign;
    const int exponent = std::min(a.exponent(), b.exponent());
    // Scaling to the lower exponent makes 1.5 and 1.50 both 150, so they compare equal.
    const Coefficient left = a.coefficient() * pow10(a.exponent() - exponent);
    const Coefficient right = b.coefficient() * pow10(b.exponent() - exponent);
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace

bool Decimal::operator==(const Decimal &other) const
{
    return compare(*this, other) == 0;
}
bool Decimal::operator!=(const Decimal &other) const
{
    return compare(*this, other) != 0;
}
bool Decimal::operator<(const Decimal &other) const
{
    return compare(*this, other) < 0;
}
bool Decimal::operator<=(const Decimal &other) const
{
    return compare(*this, other) <= 0;
}
bool Decimal::operator>(const Decimal &other) const
{
    return compare(*this, other) > 0;
}
bool Decimal::operator>=(const Decimal &other) const
{
    return compare(*this, other) >= 0;
}

// Sets exactly this many places, padding or rounding half to even: 3 becomes 3.00 at two places,
// 12.345 becomes 12.34 and 12.355 becomes 12.36. Unlike the operators, it throws when the result
// needs more than the allowed digits and does not drop any to make it fit.
Decimal Decimal::quantize(int places) const
{
    const int target = -places;
    if (coefficient_ == 0)
        return Decimal(0, target);
    // Measured before scaling up, so a large exponent never builds a huge coefficient.
    bool fits = exponent_ <= target || digit_count(coefficient_) + (exponent_ - target) <= PRECISION;
    Decimal result;
    if (fits) {
        result = exponent_ >= target
            ? Decimal(coefficient_ * pow10(exponent_ - target), target)
            : Decimal(shift_right_half_even(coefficient_, target - exponent_), target);
        // Measured again because the rounding branch starts without a check: a parsed coefficient
        // may be longer than the precision, and a carry can add a digit.
        fits = digit_count(result.coefficient_) <= PRECISION;
    }
    if (!fits)
        throw std::overflow_error(
            "decimal does not fit in 28 digits at " + std::to_string(places) + " places");
    return result;
}

bool Decimal::is_zero() const
{
    return coefficient_ == 0;
}

bool Decimal::is_negative() const
{
    return coefficient_ < 0;
}

bool Decimal::is_integer() const
{
    if (exponent_ >= 0 || coefficient_ == 0)
        return true;
    // With as many places as digits, or more, a nonzero value lies below 1, as 0.05 does. This
    // also avoids building a power of ten that cannot matter.
    if (-exponent_ >= digit_count(coefficient_))
        return false;
    return coefficient_ % pow10(-exponent_) == 0;
}

// Drops the fraction without rounding, so 2.9 gives 2; callers that need a whole number must ask
// is_integer first.
long long Decimal::to_integer() const
{
    if (coefficient_ == 0 || adjusted_exponent(*this) < 0)
        return 0;
    // Twenty or more whole digits cannot fit and are refused before a large power is built.
    // Nineteen digits may or may not fit, so the exact limits are tested below.
    if (adjusted_exponent(*this) > 18)
        throw std::overflow_error("decimal too large for a whole number");
    Coefficient whole = exponent_ >= 0 ? Coefficient(coefficient_ * pow10(exponent_))
                                       : Coefficient(coefficient_ / pow10(-exponent_));
    if (whole > std::numeric_limits<long long>::max() || whole < std::numeric_limits<long long>::min())
        throw std::overflow_error("decimal too large for a whole number");
    return whole.convert_to<long long>();
}

std::string Decimal::to_string() const
{
    std::string digits = magnitude_digits(coefficient_);
    // Tells where the point falls relative to the digits. 0.000001 gives -5 and is printed
    // plainly, 0.0000001 gives -6 and becomes 1E-7. A positive exponent also takes the E form, so
    // 1E+3 does not turn into 1000.
    const int left_digits = exponent_ + static_cast<int>(digits.size());
    if (exponent_ <= 0 && left_digits > -6)
        return plain_text(coefficient_, std::move(digits), exponent_);

    std::string text = coefficient_ < 0 ? "-" : "";
    text += digits.substr(0, 1);
    if (digits.size() > 1) {
        text += '.';
        text += digits.substr(1);
    }
    // The point follows the first digit, so the shown exponent is one less: 1250 with exponent 3
    // has left_digits 7 and prints as 1.250E+6.
    const int shown = left_digits - 1;
    text += 'E';
    text += shown >= 0 ? "+" : "-";
    text += std::to_string(std::abs(shown));
    return text;
}

// Never uses the E form, so 1E+3 at two places prints as 1000.00. A small negative that rounds to
// zero loses its sign: -0.001 gives 0.00. Throws like quantize when the digits do not fit.
std::string Decimal::to_fixed(int places) const
{
    const Decimal rounded = quantize(places);
    return plain_text(rounded.coefficient_, magnitude_digits(rounded.coefficient_), rounded.exponent_);
}

} // namespace brewnest
