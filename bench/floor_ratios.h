#pragma once
// Console output of a benchmark run followed by a table of each figure beside its floor: a
// benchmark `BM_X/args` is paired with `BM_XFloor/args` of the same run, so ratios never mix
// machines or moments.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace brewnest::bench {

class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    std::vector<std::string> order_;
    std::map<std::string, double> ms_; // real time per iteration, of the median when repeated
};

// Runs the benchmarks named on the command line through FloorRatioReporter.
int run_with_floor_ratios(int argc, char **argv);

} // namespace brewnest::bench
