// GST arithmetic at checkout: one split, and the bill tax of a 20-line cart.

#include "billing/cart.h"
#include "billing/gst.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using brewnest::Cart;
using brewnest::Decimal;

Cart twenty_line_cart()
{
    Cart cart;
    for (int i = 0; i < 20; ++i) {
        // Items 0, 4, 8, 12 and 16 carry their own rate of 18; the other fifteen have none, so the
        // tax runs over a mix of both.
        const auto rate = i % 4 == 0 ? std::optional<Decimal>(Decimal::parse("18")) : std::nullopt;
        // Prices climb from 12.50 to 31.50 and quantities cycle 1, 2, 3, so item 4 is 16.50 × 2.
        cart.add("item-" + std::to_string(i), "ITEM " + std::to_string(i),
            Decimal::parse("12.50") + Decimal(i), 1 + i % 3, rate);
    }
    return cart;
}

void BM_GstBreakdown(benchmark::State &state)
{
    const Decimal total = Decimal::parse("105.00");
    const Decimal rate = Decimal::parse("5");
    for (auto _ : state)
        benchmark::DoNotOptimize(brewnest::gst_breakdown(total, rate));
}
BENCHMARK(BM_GstBreakdown);

void BM_BillGstTax20Lines(benchmark::State &state)
{
    // Cart and rate are made before the loop, which leaves just the tax calculation timed.
    const Cart cart = twenty_line_cart();
    const Decimal rate = Decimal::parse("5");
    for (auto _ : state)
        benchmark::DoNotOptimize(brewnest::bill_gst_tax(cart.lines, rate));
}
BENCHMARK(BM_BillGstTax20Lines);

} // namespace
