#pragma once
// The UPI payment request a customer's app opens from a scanned code: the shop's UPI ID, its
// name, the bill's exact amount in rupees and the bill number as the note.

#include "core/decimal.h"

#include <string>
#include <string_view>

namespace brewnest {

// A UPI ID as `name@handle`: letters, digits, '.', '-' and '_' before the one '@', letters,
// digits, '.' and '-' after; neither side empty.
bool is_valid_upi_vpa(std::string_view vpa);

// Every byte outside the RFC 3986 unreserved set as %XX (upper-case hex), so names with '&',
// '=', spaces or non-ASCII letters stay one value.
std::string upi_percent_encode(std::string_view text);

// "upi://pay?pa=…&pn=…&am=65.00&cu=INR&tn=Bill%20T-0042". Throws UserError when the VPA is not
// valid or the amount is not above zero (no app accepts a request for nothing).
std::string upi_payment_link(const std::string &vpa, const std::string &payee_name, const Decimal &amount,
    const std::string &bill_number);

// A whole receipt row that is a payment link ("upi://pay?" and no blank or control character):
// the printer prints it as a QR code.
bool is_upi_payment_link(std::string_view row);

} // namespace brewnest
