/*
 * Collects one time per benchmark name while runs are reported, and turns the times into ratios in
 * Finalize, since a loop's reference may arrive after the loop itself.
 */
#include "bench/ratio_reporter.h"

#include <cstdio>

namespace zazid::bench {
namespace {

constexpr const char *kLoopPrefix = "loop/";
constexpr const char *kReferencePrefix = "minimal_decoder/";
// The filter's loop with a counting host should run at half the minimal
// decoder's speed or better.
constexpr double kGoalRatio = 0.5;

// The part of a name between the n-th and the next '/' (n from 0).
std::string Component(const std::string &name, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = name.find('/', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // Without a further '/', npos - start exceeds what is left and substr takes the rest: part 2
    // of "loop/a/b" is "b".
    return name.substr(start, name.find('/', start) - start);
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred) continue;
        const std::string name = run.run_name.str();
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) continue;
        // Once a median is stored, single runs no longer replace it; until then the latest run
        // wins.
        if (fromMedian_[name] && !median) continue;
        // The time is in the run's own unit, so a loop and its reference must use the same one.
        times_[name] = run.GetAdjustedRealTime();
        fromMedian_[name] = median;
    }
}

void RatioReporter::Finalize() {
    bool header = false;
    for (const auto &[name, time] : times_) {
        if (name.rfind(kLoopPrefix, 0) != 0) continue;
        const auto reference = times_.find(kReferencePrefix + Component(name, 2));
        if (reference == times_.end() || time <= 0) continue;
        if (!header) {
            std::printf("\nRecord loop speed as a fraction of the minimal decoder's (goal for the "
                        "counting host: %.2f or more)\n",
                        kGoalRatio);
            header = true;
        }
        // Speed is the inverse of time: reference 3, loop 4 gives 0.750.
        std::printf("  %-50s %6.3f\n", name.c_str(), reference->second / time);
    }
    ConsoleReporter::Finalize();
}

}  // namespace zazid::bench
