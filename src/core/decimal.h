#pragma once
// Exact decimal number for money and GST rates: 28 significant digits, round-half-to-even,
// text forms as in the General Decimal Arithmetic model ("12" stays 12, "12.00" stays 12.00).

#include <boost/multiprecision/cpp_int.hpp>

#include <string>
#include <string_view>

namespace brewnest {

class Decimal {
public:
    using Coefficient = boost::multiprecision::cpp_int;
    static constexpr int PRECISION = 28;
    // Largest exponent magnitude parsed or produced; a result beyond throws std::overflow_error.
    static constexpr int MAX_EXPONENT = 9999;

    Decimal(); // 0
    Decimal(long long value); // NOLINT: integers convert implicitly, as in arithmetic with literals
    Decimal(Coefficient coefficient, int exponent);

    // Parses decimal text (blanks around ignored, optional sign, digits with optional point,
    // optional exponent). Throws UserError for malformed or non-finite text ("NaN", "Infinity")
    // and for exponents beyond MAX_EXPONENT.
    static Decimal parse(std::string_view text);
    // Same, without throwing: returns false when the text is not a finite decimal number.
    static bool try_parse(std::string_view text, Decimal &out);

    // Exact conversion of a double through its shortest round-trip text, written as a float
    // prints (22.5 -> "22.5", 12.0 -> "12.0", 1e16 -> "1E+16"). Throws UserError for inf/NaN.
    static Decimal from_double(double value);

    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator*(const Decimal &other) const;
    Decimal operator/(const Decimal &other) const; // throws std::domain_error on division by zero
    Decimal operator-() const;
    Decimal &operator+=(const Decimal &other);
    Decimal &operator-=(const Decimal &other);

    bool operator==(const Decimal &other) const; // by value: 20 == 20.00
    bool operator!=(const Decimal &other) const;
    bool operator<(const Decimal &other) const;
    bool operator<=(const Decimal &other) const;
    bool operator>(const Decimal &other) const;
    bool operator>=(const Decimal &other) const;

    // Rounds to `places` decimal places, half to even (quantize(2): 0.125 -> 0.12, 2 -> 2.00).
    // Throws std::overflow_error when the result needs more than PRECISION digits.
    Decimal quantize(int places = 2) const;

    bool is_zero() const;
    bool is_negative() const; // strictly below zero
    bool is_integer() const; // no non-zero digits after the point
    long long to_integer() const; // truncates toward zero; throws std::overflow_error past 64 bits

    const Coefficient &coefficient() const { return coefficient_; }
    int exponent() const { return exponent_; }

    // Text in plain notation while exponent <= 0 and adjusted exponent >= -6, else scientific.
    std::string to_string() const;
    // Plain text with exactly `places` decimals, rounded half to even ("44.00"); throws as quantize.
    std::string to_fixed(int places = 2) const;

private:
    Coefficient coefficient_; // signed
    int exponent_ = 0;
};

} // namespace brewnest
