/*
 * Builds the UPI payment link for a bill and recognises such a link among receipt rows. The ID and
 * the amount are checked before any text is put together. The ID, name and note are then
 * percent-encoded, so the link has none of the blanks or control characters that the recognising
 * check refuses.
 */
#include "billing/upi_intent.h"

#include "core/errors.h"

namespace brewnest {

namespace {

bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_unreserved(char c)
{
    return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

} // namespace

bool is_valid_upi_vpa(std::string_view vpa)
{
    // This finds the first '@'; a second one falls into the handle, where the loop below refuses
    // it.
    const auto at = vpa.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == vpa.size())
        return false;
    for (char c : vpa.substr(0, at)) {
        if (!is_ascii_alnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    for (char c : vpa.substr(at + 1)) {
        if (!is_ascii_alnum(c) && c != '.' && c != '-')
            return false;
    }
    return true;
}

std::string upi_percent_encode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (is_unreserved(c)) {
            out += c;
            continue;
        }
        // A plain char may be negative, and the shift would then give an index outside the digit
        // table. '&' is 0x26 and becomes "%26".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += HEX[byte >> 4];
        out += HEX[byte & 0x0F];
    }
    return out;
}

std::string upi_payment_link(const std::string &vpa, const std::string &payee_name, const Decimal &amount,
    const std::string &bill_number)
{
    if (!is_valid_upi_vpa(vpa))
        throw UserError("Not a UPI ID (name@bank): " + vpa);
    // Rounding comes before the test, so an amount that rounds to 0.00 is refused too.
    const Decimal rupees = amount.quantize(2);
    if (rupees <= Decimal(0))
        throw UserError("A UPI request needs an amount above zero, not " + amount.to_string());
    return "upi://pay?pa=" + upi_percent_encode(vpa) + "&pn=" + upi_percent_encode(payee_name)
        + "&am=" + rupees.to_fixed(2) + "&cu=INR&tn=" + upi_percent_encode("Bill " + bill_number);
}

bool is_upi_payment_link(std::string_view row)
{
    static constexpr std::string_view PREFIX = "upi://pay?";
    if (row.substr(0, PREFIX.size()) != PREFIX)
        return false;
    for (char c : row) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    }
    return true;
}

} // namespace brewnest
