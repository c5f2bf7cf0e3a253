#include "sqlite/record_range.h"

#include <algorithm>
#include <cmath>

namespace zazid::sqlite {
namespace {

// 2^63: the doubles from here on are past every int64.
constexpr double kPastInt64 = 9223372036854775808.0;

void RaiseFirst(RecordRange &range, int64_t first) {
    if (first > 0) range.first = std::max(range.first, static_cast<uint64_t>(first));
}

void LowerLast(RecordRange &range, int64_t last) {
    if (last < 1) {
        range.first = 1;
        range.last = 0;
        return;
    }
    range.last = std::min(range.last, static_cast<uint64_t>(last));
}

}  // namespace

void NarrowByInteger(RecordRange &range, Bound op, int64_t value) {
    switch (op) {
        case Bound::Equal:
            RaiseFirst(range, value);
            LowerLast(range, value);
            return;
        case Bound::Above:
            if (value == INT64_MAX) {
                LowerLast(range, 0);
            } else {
                RaiseFirst(range, value + 1);
            }
            return;
        case Bound::AtLeast:
            RaiseFirst(range, value);
            return;
        case Bound::Below:
            LowerLast(range, value == INT64_MIN ? 0 : value - 1);
            return;
        case Bound::AtMost:
            LowerLast(range, value);
            return;
    }
}

void NarrowByNumber(RecordRange &range, Bound op, double value) {
    if (std::isnan(value)) return;  // compares as nothing: SQLite checks the rows
    if (value >= kPastInt64) {
        if (op == Bound::Equal || op == Bound::Above || op == Bound::AtLeast) LowerLast(range, 0);
        return;
    }
    if (value < -kPastInt64) {
        if (op == Bound::Equal || op == Bound::Below || op == Bound::AtMost) LowerLast(range, 0);
        return;
    }
    const double floor = std::floor(value);
    const auto whole = static_cast<int64_t>(floor);
    if (floor == value) {
        NarrowByInteger(range, op, whole);
        return;
    }
    // Between two integers: n = value holds for none, n > value and n >= value
    // from the next integer up, n < value and n <= value up to the one below.
    switch (op) {
        case Bound::Equal:
            LowerLast(range, 0);
            return;
        case Bound::Above:
        case Bound::AtLeast:
            NarrowByInteger(range, Bound::AtLeast, whole + 1);
            return;
        case Bound::Below:
        case Bound::AtMost:
            NarrowByInteger(range, Bound::AtMost, whole);
            return;
    }
}

}  // namespace zazid::sqlite
