// The record loop: hands over every record of the index in order, from
// wherever the state stands, until the records run out or a record break
// asks to stop; at the end of the data it sends the end-of-data break.

#include <cstdint>

#include "reflex/index_cursor.h"
#include "reflex/operations.h"
#include "reflex/record_pos.h"

namespace zazid {
namespace {

// Moves the state onto the next record to read, stepping over entries that
// are used up or hold no records, and keeps nextPos naming the position
// before it. False when no record is left.
bool MoveToNextRecord(RfxState &state) {
    StepOverUsedEntries(state);
    if (IsPastLastEntry(state)) return false;
    state.nextPos = MakeRecordPos(state.curBlock, state.recInBlock);
    state.recInBlock = static_cast<int16_t>(state.recInBlock + 1);
    return true;
}

}  // namespace

void ReadAllRecords(RfxState &state, RfxStream *stream, const DecoderOutput &out) {
    state.stopFlag = 0;
    state.inRead = 1;
    if (stream != nullptr) state.stream = stream;
    while (MoveToNextRecord(state)) {
        // Each break carries the position before its record; see
        // docs/compatibility.md, "Record break positions".
        ReadRecord(state, state.nextPos, out);
        if (state.stopFlag != 0) {
            state.inRead = 0;
            return;
        }
    }
    out.Break(SO_BREAK_END_OF_DATA, 0);
    state.inRead = 0;
}

}  // namespace zazid
