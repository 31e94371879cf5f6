/*
 * Checks the rules for money amounts, tax rates and line quantities, given as JSON values or
 * integers. The fault functions name the first rule a value breaks, and the require functions turn
 * such a fault into a UserError whose text starts with the caller's label. The table runs each
 * value through both the amount and the rate check, because the two share their rules on form but
 * differ in their upper limit.
 */
#include "core/amount_rule.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brewnest::AmountFault;
using Json = nlohmann::ordered_json;

// One input with the fault expected of it as an amount and as a rate.
struct AmountCase {
    Json value;
    AmountFault amount;
    AmountFault rate;
};

TEST(AmountRule, AmountsAndRatesArePlainBoundedDecimals)
{
    // An amount may have twelve whole digits, so 999999999999.99 passes and 1000000000000 does
    // not; a rate stops at 100 inclusive. Text must be written plainly, so "1E+2" is refused for
    // its form, while the JSON number 1e20 is judged by its size and 1e-7 by its decimal places.
    const std::vector<AmountCase> cases = {
        { "44.00", AmountFault::none, AmountFault::none },
        { "0", AmountFault::none, AmountFault::none },
        { "12.5", AmountFault::none, AmountFault::none },
        { ".50", AmountFault::none, AmountFault::none },
        { "999999999999.99", AmountFault::none, AmountFault::above_maximum },
        { "100", AmountFault::none, AmountFault::none },
        { "100.01", AmountFault::none, AmountFault::above_maximum },
        { "1000000000000", AmountFault::whole_digits, AmountFault::above_maximum },
        { "12.345", AmountFault::places, AmountFault::places },
        { "-0.01", AmountFault::negative, AmountFault::negative },
        { "1e999999", AmountFault::not_plain, AmountFault::not_plain },
        { "1E+2", AmountFault::not_plain, AmountFault::not_plain },
        { "NaN", AmountFault::not_plain, AmountFault::not_plain },
        { "Infinity", AmountFault::not_plain, AmountFault::not_plain },
        { " 12", AmountFault::not_plain, AmountFault::not_plain },
        { "", AmountFault::not_plain, AmountFault::not_plain },
        { ".", AmountFault::not_plain, AmountFault::not_plain },
        { "1,000", AmountFault::not_plain, AmountFault::not_plain },
        { 20, AmountFault::none, AmountFault::none },
        { 20.5, AmountFault::none, AmountFault::none },
        { 1e20, AmountFault::whole_digits, AmountFault::above_maximum },
        { 1e-7, AmountFault::places, AmountFault::places },
        { -3, AmountFault::negative, AmountFault::negative },
        { nullptr, AmountFault::not_plain, AmountFault::not_plain },
        { true, AmountFault::not_plain, AmountFault::not_plain },
        { Json::array(), AmountFault::not_plain, AmountFault::not_plain },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(brewnest::amount_fault(c.value), c.amount);
        EXPECT_EQ(brewnest::gst_rate_fault(c.value), c.rate);
    }
    // The second argument replaces the limit of 100 and is itself allowed: 40 passes, 40.01 does
    // not.
    EXPECT_EQ(brewnest::gst_rate_fault(Json("40"), 40), AmountFault::none);
    EXPECT_EQ(brewnest::gst_rate_fault(Json("40.01"), 40), AmountFault::above_maximum);
}

TEST(AmountRule, LineQuantitiesAreWholeNumbersUpTo99999)
{
    EXPECT_TRUE(brewnest::is_line_qty(1));
    EXPECT_TRUE(brewnest::is_line_qty(99'999));
    EXPECT_FALSE(brewnest::is_line_qty(100'000));
    EXPECT_FALSE(brewnest::is_line_qty(0));
    // The flag admits zero but nothing below it.
    EXPECT_TRUE(brewnest::is_line_qty(0, true));
    EXPECT_FALSE(brewnest::is_line_qty(-1, true));
    // This value does not fit a 32-bit int and must be refused like any other above 99,999.
    EXPECT_FALSE(brewnest::is_line_qty(3'000'000'000LL));
}

TEST(AmountRule, RefusalsNameTheValueAndTheRule)
{
    EXPECT_EQ(brewnest::require_amount(Json("20.50"), "Price").to_string(), "20.50");
    try {
        brewnest::require_amount(Json("1e999999"), "Price of TEA");
        // Without this line the test would pass when nothing is thrown.
        FAIL() << "accepted an exponent form";
    } catch (const brewnest::UserError &error) {
        EXPECT_STREQ(error.what(), "Price of TEA must be a plain decimal number such as 12.50");
    }
    try {
        brewnest::require_gst_rate(Json("1e999999"), "GST rate");
        FAIL() << "accepted an exponent form";
    } catch (const brewnest::UserError &error) {
        EXPECT_STREQ(error.what(), "GST rate must be a plain decimal number such as 12.50");
    }
    // A plain whole number is refused too once it passes 100.
    EXPECT_THROW(brewnest::require_gst_rate(Json(101), "GST rate"), brewnest::UserError);
}

} // namespace
