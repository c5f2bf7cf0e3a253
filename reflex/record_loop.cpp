// VwStreamRead: hands the host every record of the index in order, from
// wherever the state stands, until the records run out or the host asks to
// stop through a record break's result; at the end of the data it sends the
// end-of-data break.

#include <cstdint>

#include "filter/output_calls.h"
#include "filter/proc.h"
#include "reflex/exported.h"
#include "reflex/index_cursor.h"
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
}  // namespace zazid

RFX_EXPORTED int32_t VwStreamRead(RfxStream *stream, RfxProc *proc) {
    using namespace zazid;
    RfxState &state = proc->state;
    state.stopFlag = 0;
    state.inRead = 1;
    if (stream != nullptr) state.stream = stream;
    while (MoveToNextRecord(state)) {
        VwStreamReadRecord(stream, state.nextPos, proc);
        if (state.stopFlag != 0) {
            state.inRead = 0;
            return 0;
        }
    }
    SoBreak(proc, SO_BREAK_END_OF_DATA, 0);
    state.inRead = 0;
    return 0;
}
