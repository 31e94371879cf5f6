// Receipt text of a 20-line GST bill at both paper widths.

#include "billing/cart.h"
#include "billing/receipt_text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using brewnest::Cart;
using brewnest::Decimal;

void BM_FormatReceipt20Lines(benchmark::State &state)
{
    Cart cart;
    // Twenty lines priced 10 to 29 with quantities cycling 1, 2, 3, so the last is 29 at quantity
    // 2. The cart is built before the loop and left out of the timing.
    for (int i = 0; i < 20; ++i)
        cart.add("item-" + std::to_string(i), "MASALA CHAI " + std::to_string(i), Decimal(10 + i), 1 + i % 3);
    const int width = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // cart.total() is called inside the loop, so each figure includes it.
        benchmark::DoNotOptimize(brewnest::format_receipt("Demo Tea Shop", "12 MG Road\nBengaluru", "T-0007",
            "2024-05-01T10:20:30+00:00", cart.lines, Decimal(), cart.total(), "cash", "080-2345",
            "gst_cgst_sgst", "29ABCDE1234F1Z5", Decimal(5), width));
    }
}
BENCHMARK(BM_FormatReceipt20Lines)->Arg(32)->Arg(48);

} // namespace
