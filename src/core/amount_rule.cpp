/*
 * Reads amounts, GST rates and quantities and decides whether they may enter the system. A JSON
 * value first goes through read_json_decimal; if nothing can be read, the fault is not_plain. The
 * Decimal overloads then test the number and return the first fault found. The require functions
 * turn that fault into a UserError with the text of fault_text, or return the value. No state is
 * kept between calls.
 */
#include "core/amount_rule.h"

#include "core/errors.h"

#include <algorithm>

namespace brewnest {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Counts the digits before the point as coefficient length plus exponent. 12.50 is 1250 with
// exponent -2, so 4 - 2 = 2; 0.05 gives 1 - 2 = -1, raised to 0. The sign is removed first so that
// it is not counted as a digit.
int whole_digits(const Decimal &value)
{
    const int digits = static_cast<int>(
        (value.coefficient() < 0 ? Decimal::Coefficient(-value.coefficient()) : value.coefficient())
            .str()
            .size());
    return value.is_zero() ? 0 : std::max(0, digits + value.exponent());
}

} // namespace

// Checks the notation first because Decimal::try_parse is wider: it also takes "1e3" and
// surrounding blanks, which are refused here. "5." and ".5" pass; "", "+" and "." fail for want of
// a digit.
std::optional<Decimal> read_plain_decimal(std::string_view text)
{
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i]))
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    Decimal value;
    if (!digits || !Decimal::try_parse(text, value))
        return std::nullopt;
    return value;
}

std::optional<Decimal> read_json_decimal(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return read_plain_decimal(value.get_ref<const std::string &>());
    // The dumped digits are exact for any 64-bit integer, with no detour through a double.
    if (value.is_number_integer() || value.is_number_unsigned())
        return read_plain_decimal(value.dump());
    if (value.is_number_float()) {
        try {
            // Uses the shortest text of the double, so 12.5 is read as 12.5 and 12.505 shows three
            // places. A number that is not finite makes from_double throw and counts as
            // unreadable.
            return Decimal::from_double(value.get<double>());
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The order decides which fault is reported: -1.234 is negative, not places. Places are counted as
// written, so the text "12.500" has three and is refused although it equals 12.50.
AmountFault amount_fault(const Decimal &value)
{
    if (value.is_negative())
        return AmountFault::negative;
    if (whole_digits(value) > AMOUNT_WHOLE_DIGITS)
        return AmountFault::whole_digits;
    if (-value.exponent() > AMOUNT_PLACES)
        return AmountFault::places;
    return AmountFault::none;
}

AmountFault gst_rate_fault(const Decimal &rate, int maximum)
{
    const AmountFault fault = amount_fault(rate);
    // Thirteen or more whole digits exceed any int maximum, so they are reported as above_maximum.
    // With a maximum of 100, 100.01 is above_maximum but 100.001 is places, since that fault is
    // found first.
    if (fault == AmountFault::whole_digits || (fault == AmountFault::none && rate > Decimal(maximum)))
        return AmountFault::above_maximum;
    return fault;
}

AmountFault amount_fault(const nlohmann::ordered_json &value)
{
    const auto read = read_json_decimal(value);
    return read ? amount_fault(*read) : AmountFault::not_plain;
}

AmountFault gst_rate_fault(const nlohmann::ordered_json &value, int maximum)
{
    const auto read = read_json_decimal(value);
    return read ? gst_rate_fault(*read, maximum) : AmountFault::not_plain;
}

bool is_line_qty(long long qty, bool zero_allowed)
{
    return qty >= (zero_allowed ? 0 : 1) && qty <= MAX_LINE_QTY;
}

std::string fault_text(AmountFault fault, int maximum)
{
    switch (fault) {
    case AmountFault::none:
        return {};
    case AmountFault::not_plain:
        return "must be a plain decimal number such as 12.50";
    case AmountFault::negative:
        return "must not be negative";
    case AmountFault::whole_digits:
        return "must have at most " + std::to_string(AMOUNT_WHOLE_DIGITS) + " digits before the point";
    case AmountFault::places:
        return "must have at most " + std::to_string(AMOUNT_PLACES) + " decimal places";
    case AmountFault::above_maximum:
        return "must be at most " + std::to_string(maximum);
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks its text.
    return {};
}

std::string line_qty_rule_text(bool zero_allowed)
{
    // The upper limit is typed out here, while is_line_qty tests MAX_LINE_QTY; change both
    // together.
    return std::string("must be a whole number from ") + (zero_allowed ? "0" : "1") + " to 99999";
}

Decimal require_amount(const nlohmann::ordered_json &value, const std::string &what)
{
    const AmountFault fault = amount_fault(value);
    if (fault != AmountFault::none)
        throw UserError(what + " " + fault_text(fault));
    // The second read cannot be empty, because an unreadable value has already thrown as
    // not_plain.
    return *read_json_decimal(value);
}

Decimal require_gst_rate(const nlohmann::ordered_json &value, const std::string &what, int maximum)
{
    const AmountFault fault = gst_rate_fault(value, maximum);
    if (fault != AmountFault::none)
        throw UserError(what + " " + fault_text(fault, maximum));
    return *read_json_decimal(value);
}

} // namespace brewnest
