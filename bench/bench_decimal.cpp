// Decimal arithmetic on operands at the ends of the exponent range, such as a total posted as
// "1E+9999" beside "1E-9999", each beside its floor: the same operation on everyday amounts.
// Each ratio should stay near 1, every figure in microseconds at most.

#include "core/decimal.h"

#include <benchmark/benchmark.h>

namespace {

using brewnest::Decimal;

const Decimal HUGE_VALUE = Decimal::parse("1E+9999");
const Decimal TINY_VALUE = Decimal::parse("1E-9999");
const Decimal TOTAL = Decimal::parse("44.00");
const Decimal PAISA = Decimal::parse("0.05");

void BM_AddFarApart(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HUGE_VALUE + TINY_VALUE);
}
BENCHMARK(BM_AddFarApart)->Unit(benchmark::kMicrosecond);

void BM_AddFarApartFloor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TOTAL + PAISA);
}
BENCHMARK(BM_AddFarApartFloor)->Unit(benchmark::kMicrosecond);

void BM_MultiplyExtreme(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HUGE_VALUE * TINY_VALUE);
}
BENCHMARK(BM_MultiplyExtreme)->Unit(benchmark::kMicrosecond);

void BM_MultiplyExtremeFloor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TOTAL * PAISA);
}
BENCHMARK(BM_MultiplyExtremeFloor)->Unit(benchmark::kMicrosecond);

void BM_CompareFarApart(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TINY_VALUE < HUGE_VALUE);
}
BENCHMARK(BM_CompareFarApart)->Unit(benchmark::kMicrosecond);

void BM_CompareFarApartFloor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PAISA < TOTAL);
}
BENCHMARK(BM_CompareFarApartFloor)->Unit(benchmark::kMicrosecond);

void BM_QuantizeTiny(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TINY_VALUE.quantize(2));
}
BENCHMARK(BM_QuantizeTiny)->Unit(benchmark::kMicrosecond);

void BM_QuantizeTinyFloor(benchmark::State &state)
{
    const Decimal share = Decimal::parse("19.047619");
    for (auto _ : state)
        benchmark::DoNotOptimize(share.quantize(2));
}
BENCHMARK(BM_QuantizeTinyFloor)->Unit(benchmark::kMicrosecond);

} // namespace
