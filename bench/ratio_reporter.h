// The console report, followed by each record loop's speed as a ratio to
// the minimal decoder's on the same database, taken from the same run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace zazid::bench {

// Loop benchmarks are named "loop/<host>/<database>[/...]" and the minimal
// decoder "minimal_decoder/<database>"; a ratio is printed for every loop
// whose database the minimal decoder also read.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool colour)
        : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    // Real time per iteration by benchmark name; a median of repetitions
    // takes the place of the single runs.
    std::map<std::string, double> times_;
    std::map<std::string, bool> fromMedian_;
};

}  // namespace zazid::bench
