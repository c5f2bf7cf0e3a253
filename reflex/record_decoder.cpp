// Reading one record on its own: the record a direct read names, checked,
// or the one the loop stands on.

#include <cstdint>

#include "reflex/index_cursor.h"
#include "reflex/operations.h"
#include "reflex/record_pos.h"
#include "reflex/record_read.h"

namespace zazid {

int32_t ReadRecord(RfxState &state, uint32_t position, const DecoderOutput &out) {
    const int16_t entry = state.inRead != 0 ? state.curBlock : EntryOfPos(position);
    const int16_t record = state.inRead != 0 ? state.recInBlock : RecordOfPos(position);
    return ReadRecordAt(state, entry, record, position, out);
}

int32_t ReadRecordAt(RfxState &state, int16_t entry, int16_t record, uint32_t position,
                     const DecoderOutput &out) {
    if (!IsStoredRecord(state, entry, record)) {
        // Refused without a break; see docs/compatibility.md, "Abort".
        out.Abort(SO_ABORT_BAD_RECORD);
        return 0;
    }
    return ReadStoredRecordWith(state, CountsOf(state), entry, record, position,
                                RecordRoutines(out));
}

}  // namespace zazid
