// What turning a Julian day number into a calendar date costs, per date:
// host::CalendarDateFromJulianDay (the one rfxdump and the reading API call
// for every date they write) beside the same conversion through <chrono>'s
// year_month_day, which takes days of the years -32767 to 32767 and leaves
// the others to the host's function. Over the 65 536 day numbers a date
// field holds, in order and shuffled, and over random Julian days of the
// years 0 to 9999, of chrono's years and of the whole int32 range.
// docs/performance.md has the figures and the choice they made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "zazid/host/julian_date.h"
#include "zazid/output.h"

namespace {

using zazid::host::CalendarDate;

constexpr int64_t kDayValues = 65536;
constexpr int64_t kJulianDayOfUnixEpoch = 2440588;
constexpr int64_t kFirstOfJanuaryYear0 = 1721060;
constexpr int64_t kLastOfDecember9999 = 5373484;

// The conversion as year_month_day does it, where its years reach.
[[gnu::noinline]] CalendarDate ChronoDateFromJulianDay(int64_t julianDay) {
    using namespace std::chrono;
    constexpr int64_t kFirst = sys_days{year{-32767} / January / 1}.time_since_epoch().count();
    constexpr int64_t kLast = sys_days{year{32767} / December / 31}.time_since_epoch().count();
    const int64_t sinceEpoch = julianDay - kJulianDayOfUnixEpoch;
    if (sinceEpoch < kFirst || sinceEpoch > kLast) {
        return zazid::host::CalendarDateFromJulianDay(julianDay);
    }
    const year_month_day date{sys_days{days{sinceEpoch}}};
    return {int{date.year()}, static_cast<int>(unsigned{date.month()}),
            static_cast<int>(unsigned{date.day()})};
}

std::vector<int64_t> DayValues(bool shuffled) {
    std::vector<int64_t> days(kDayValues);
    for (int64_t value = 0; value < kDayValues; ++value) {
        days[static_cast<size_t>(value)] = SO_DATE_BASE_JULIAN_DAY + value;
    }
    if (shuffled) std::shuffle(days.begin(), days.end(), std::mt19937_64(1));
    return days;
}

std::vector<int64_t> RandomDays(int64_t first, int64_t last) {
    std::mt19937_64 random(2);
    std::uniform_int_distribution<int64_t> pick(first, last);
    std::vector<int64_t> days(kDayValues);
    for (int64_t &day : days) day = pick(random);
    return days;
}

const std::vector<int64_t> &DaySet(int64_t which) {
    static const std::vector<int64_t> sets[] = {
        DayValues(false),
        DayValues(true),
        RandomDays(kFirstOfJanuaryYear0, kLastOfDecember9999),
        RandomDays(-10246000, 13688000),  // about the years -32767 to 32767
        RandomDays(INT32_MIN, INT32_MAX),
    };
    return sets[which];
}

template <CalendarDate (*Convert)(int64_t)>
void BM_Convert(benchmark::State &state) {
    const std::vector<int64_t> &days = DaySet(state.range(0));
    for (auto _ : state) {
        for (const int64_t day : days) {
            CalendarDate date = Convert(day);
            benchmark::DoNotOptimize(date);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(days.size()));
}

void DaySets(benchmark::internal::Benchmark *benchmark) {
    benchmark->ArgName("set");  // 0 in order, 1 shuffled, 2 years 0-9999, 3 chrono's, 4 int32
    for (int64_t which = 0; which < 5; ++which) benchmark->Arg(which);
}

BENCHMARK(BM_Convert<zazid::host::CalendarDateFromJulianDay>)->Name("host")->Apply(DaySets);
BENCHMARK(BM_Convert<ChronoDateFromJulianDay>)->Name("chrono")->Apply(DaySets);

}  // namespace

BENCHMARK_MAIN();
