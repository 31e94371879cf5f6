/*
 * Prints the usual console output, then a table that sets each benchmark's time beside its
 * floor's. ReportRuns gathers times into ms_ by run name while order_ keeps the order of first
 * appearance. Finalize pairs the names once the runs are in, so a floor may run before or after
 * its figure.
 */
#include "floor_ratios.h"

#include <cstdio>

namespace brewnest::bench {

namespace {

// "BM_SaveBill/750000" -> "BM_SaveBillFloor/750000"
std::string floor_name(const std::string &name)
{
    const auto slash = name.find('/');
    if (slash == std::string::npos)
        return name + "Floor";
    return name.substr(0, slash) + "Floor" + name.substr(slash);
}

double milliseconds(const benchmark::BenchmarkReporter::Run &run)
{
    // The adjusted time is per iteration in the run's own unit, so dividing by the multiplier
    // gives seconds: 250 us / 1e6 = 0.00025 s, returned as 0.25 ms.
    const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    return seconds * 1e3;
}

} // namespace

void FloorRatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        const std::string name = run.run_name.str();
        // This must come before the write to ms_, which would make the name look already listed.
        if (!ms_.count(name))
            order_.push_back(name);
        // A repeated benchmark reports its median last, which then stands for it.
        if (median || !ms_.count(name) || run.repetitions <= 1)
            ms_[name] = milliseconds(run);
    }
}

void FloorRatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    bool header = false;
    for (const std::string &name : order_) {
        // A floor's own entry looks for "...FloorFloor", so it normally gets no row of its own.
        const auto floor = ms_.find(floor_name(name));
        if (floor == ms_.end())
            continue;
        if (!header) {
            std::printf(
                "\n%-52s %12s %12s %8s\n", "figure beside its floor", "figure ms", "floor ms", "ratio");
            header = true;
        }
        const double figure = ms_[name];
        // A floor of zero prints 0.00x instead of dividing by it.
        std::printf("%-52s %12.4f %12.4f %7.2fx\n", name.c_str(), figure, floor->second,
            floor->second > 0 ? figure / floor->second : 0.0);
    }
    std::fflush(stdout);
}

int run_with_floor_ratios(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FloorRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace brewnest::bench
