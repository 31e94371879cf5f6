// build_escpos of a 30-line receipt on the text route and on the image route.
#include "services/escpos.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The name of the first item is the only part that varies, so both routes get the same layout. Six
// heading lines, the first item, 17 generated items and six closing lines make 30. The fixed total
// agrees with the lines: 40.00 + 17 × 12.00 = 244.00.
std::string receipt(const std::string &first_item)
{
    std::string text = "================================\n"
                       "         Demo Tea Shop          \n"
                       "--------------------------------\n"
                       "Bill #: T-0042\n"
                       "Date: 01-05-2024 03:50 PM\n"
                       "--------------------------------\n";
    text += first_item + " x2                40.00\n";
    // Numbers below 10 get one extra space, so "ITEM 9" and "ITEM 10" lines come out equally long.
    for (int i = 1; i < 18; ++i)
        text += "ITEM " + std::to_string(i) + (i < 10 ? " " : "") + " x1                  12.00\n";
    text += "--------------------------------\n"
            "Subtotal                  244.00\n"
            "TOTAL                     244.00\n"
            "Payment: CASH\n"
            "================================\n"
            "     Thank you! Visit again     \n";
    return text;
}

void BM_BuildEscposTextRoute(benchmark::State &state)
{
    const std::string text = receipt("MASALA T");
    for (auto _ : state)
        benchmark::DoNotOptimize(brewnest::build_escpos(text));
    // Built once more after the timed loop, so reading the size for the label adds nothing to the
    // figure.
    state.SetLabel(std::to_string(brewnest::build_escpos(text).size()) + " bytes");
}
BENCHMARK(BM_BuildEscposTextRoute);

void BM_BuildEscposImageRoute(benchmark::State &state)
{
    // Any argument but 80 falls back to "58"; the registration below passes just these two.
    const std::string paper = state.range(0) == 80 ? "80" : "58";
    // Tamil letters here, where the text route has a Latin name.
    const std::string text = receipt("\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0");
    for (auto _ : state)
        benchmark::DoNotOptimize(brewnest::build_escpos(text, true, false, paper));
    state.SetLabel(std::to_string(brewnest::build_escpos(text, true, false, paper).size()) + " bytes");
}
BENCHMARK(BM_BuildEscposImageRoute)->Arg(58)->Arg(80)->Unit(benchmark::kMillisecond);

} // namespace
