// Fuzz entry of the paths from JSON text to Decimal: the service's request-body reading (a bill
// and a counter close read member by member, as its routes do) and the amount rule every door
// applies. Any text is either read or refused with a validation list; an amount the rule
// accepts must stay within it through the arithmetic money takes. Anything else (a crash, a
// hang on a huge exponent, another exception) is a fault.

#include "request_body.h"

#include "core/amount_rule.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using brewnest::AmountFault;
using brewnest::Decimal;
using brewnest::cloud::BodyObject;
using brewnest::cloud::json;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Money arithmetic on an accepted amount never needs more than a few dozen digits.
void exercise(const Decimal &value)
{
    check(!value.is_negative());
    check(value.quantize(2).to_fixed(2).size() <= 16);
    const Decimal rate(18);
    const Decimal total = value * Decimal(99'999) + value;
    const Decimal taxable = (total / (Decimal(1) + rate / Decimal(100))).quantize(2);
    check(taxable <= total.quantize(2));
    check((value - value).is_zero());
}

void read_amounts(const json &value, int depth)
{
    if (depth > 32)
        return;
    if (value.is_structured()) {
        for (const json &element : value)
            read_amounts(element, depth + 1);
        return;
    }
    const auto decimal = brewnest::read_json_decimal(value);
    try {
        if (decimal) {
            (void)(*decimal + *decimal);
            (void)(*decimal * *decimal);
            (void)(*decimal < Decimal(100));
        }
    } catch (const std::overflow_error &) {
    }
    if (brewnest::amount_fault(value) == AmountFault::none)
        exercise(*decimal);
    if (brewnest::gst_rate_fault(value) == AmountFault::none)
        check(*decimal <= Decimal(100));
}

void read_bill(const BodyObject &body)
{
    body.text("local_id", { 1, 64, true });
    body.amount("total");
    body.optional_amount("discount");
    body.optional_amount("tax");
    body.optional_gst_rate("gst_rate");
    if (const json *items = body.list("items")) {
        for (std::size_t i = 0; i < items->size() && i < 500; ++i) {
            const BodyObject item = body.element("items", i);
            item.text("item_name", { 1, 200, false, true });
            const auto qty = item.integer("qty", 1, brewnest::MAX_LINE_QTY);
            check(!qty || (*qty >= 1 && *qty <= brewnest::MAX_LINE_QTY));
            if (const auto price = item.amount("unit_price"))
                exercise(*price);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    brewnest::cloud::RequestBody body(text);
    read_bill(body.root());
    try {
        body.finish();
    } catch (const brewnest::cloud::Refusal &refusal) {
        check(refusal.status() == 422 && refusal.detail().is_array());
    }
    const json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_discarded())
        read_amounts(parsed, 0);
    Decimal raw;
    if (Decimal::try_parse(text, raw)) {
        try {
            (void)(raw + Decimal(1));
            (void)raw.quantize(2);
        } catch (const std::overflow_error &) {
        }
    }
    return 0;
}
