// The records a scan reads: a range of record numbers (the rowid, from 1),
// narrowed by the constraints SQLite passes on the rowid and _record.
#pragma once

#include <cstdint>

namespace zazid::sqlite {

struct RecordRange {
    uint64_t first = 1;
    uint64_t last = UINT64_MAX;  // inclusive

    bool empty() const { return first > last; }
};

// Comparisons of the record number with a value, as xBestIndex offers them.
enum class Bound { Equal, Above, AtLeast, Below, AtMost };

// Narrows `range` to the records whose number n satisfies "n op value" for
// a value SQLite compares as a number; the range stays a superset of them.
void NarrowByNumber(RecordRange &range, Bound op, double value);
void NarrowByInteger(RecordRange &range, Bound op, int64_t value);

}  // namespace zazid::sqlite
