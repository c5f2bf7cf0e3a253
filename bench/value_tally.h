// What a reader of the benchmark databases learns from the records, added
// up: the same sums whether the values came through the filter's output
// routines or from the minimal decoder, so both are seen to do the same work.
#pragma once

#include <cstdint>

namespace zazid::bench {

struct ValueTally {
    int64_t records = 0;
    int64_t values = 0;     // fields passed with a value, texts included
    int64_t nulls = 0;      // fields passed without a value
    int64_t textBytes = 0;  // bytes of all text pieces

    bool operator==(const ValueTally &) const = default;
};

}  // namespace zazid::bench
