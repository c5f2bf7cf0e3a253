// The record loop: hands over every record of the index in order, from
// wherever the state stands, until the records run out or a record break
// asks to stop; at the end of the data it sends the end-of-data break.

#include <cstdint>

#include "reflex/index_cursor.h"
#include "reflex/operations.h"
#include "reflex/record_pos.h"
#include "reflex/record_read.h"

namespace zazid {
namespace {

// The record the loop moves to.
struct NextRecord {
    int16_t entry;
    int16_t record;
};

// Moves the state onto the next record to read, stepping over entries that
// are used up or hold no records, and keeps nextPos naming the position
// before it. False when no record is left. The entry it moves to exists and
// the record does not pass the entry's count, so the record is stored unless
// its number is below 1 (a state the open and the reads leave never gives
// one).
bool MoveToNextRecord(RfxState &state, int entries, NextRecord &next) {
    StepOverUsedEntries(state, entries);
    if (IsPastLastEntry(state, entries)) return false;
    next.entry = state.curBlock;
    next.record = static_cast<int16_t>(state.recInBlock + 1);
    state.nextPos = MakeRecordPos(next.entry, state.recInBlock);
    state.recInBlock = next.record;
    return true;
}

}  // namespace

void ReadAllRecords(RfxState &state, RfxStream *stream, const DecoderOutput &out) {
    state.stopFlag = 0;
    state.inRead = 1;
    if (stream != nullptr) state.stream = stream;
    // Only the loop's own reads change the state meanwhile, and none of
    // them the counts.
    const RecordCounts counts = CountsOf(state);
    const RecordRoutines routines(out);
    NextRecord next{};
    while (MoveToNextRecord(state, counts.entries, next)) {
        // Each break carries the position before its record; see
        // docs/compatibility.md, "Record break positions".
        if (next.record >= 1) {
            ReadStoredRecordWith(state, counts, next.entry, next.record, state.nextPos, routines);
        } else {
            ReadRecordAt(state, next.entry, next.record, state.nextPos, out);
        }
        if (state.stopFlag != 0) {
            state.inRead = 0;
            return;
        }
    }
    out.Break(SO_BREAK_END_OF_DATA, 0);
    state.inRead = 0;
}

}  // namespace zazid
