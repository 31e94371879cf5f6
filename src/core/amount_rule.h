#pragma once
// The one rule for money, GST rates and line quantities wherever they enter this system: the
// service's request bodies, the menu download, the workbook, the item dialog, the command line
// and bill corrections. An amount is plain decimal text (no exponent form, no NaN or Infinity),
// never negative, with at most 12 digits before the point and 2 after it; a GST rate is such a
// number from 0 to 100 (or a narrower maximum); a line quantity is a whole number up to 99,999.

#include "core/decimal.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace brewnest {

constexpr int AMOUNT_WHOLE_DIGITS = 12;
constexpr int AMOUNT_PLACES = 2;
constexpr int MAX_GST_RATE = 100;
constexpr long long MAX_LINE_QTY = 99'999;

enum class AmountFault { none, not_plain, negative, whole_digits, places, above_maximum };

// Plain notation only: an optional sign, then digits with an optional point. Nothing is trimmed.
std::optional<Decimal> read_plain_decimal(std::string_view text);
// A JSON string in plain notation, or a JSON number by its value; none for any other value.
std::optional<Decimal> read_json_decimal(const nlohmann::ordered_json &value);

AmountFault amount_fault(const Decimal &value);
AmountFault gst_rate_fault(const Decimal &rate, int maximum = MAX_GST_RATE);
AmountFault amount_fault(const nlohmann::ordered_json &value);
AmountFault gst_rate_fault(const nlohmann::ordered_json &value, int maximum = MAX_GST_RATE);

// 1 to MAX_LINE_QTY; 0 too when `zero_allowed` (a correction that removes a line).
bool is_line_qty(long long qty, bool zero_allowed = false);

// What the value must be, to follow a name: "must have at most 2 decimal places".
std::string fault_text(AmountFault fault, int maximum = MAX_GST_RATE);
std::string line_qty_rule_text(bool zero_allowed = false);

// The value read by the rule; otherwise throws UserError "<what> <fault_text>".
Decimal require_amount(const nlohmann::ordered_json &value, const std::string &what);
Decimal require_gst_rate(
    const nlohmann::ordered_json &value, const std::string &what, int maximum = MAX_GST_RATE);

} // namespace brewnest
