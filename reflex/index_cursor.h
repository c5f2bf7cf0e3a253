// Moving through the index of data blocks: which entries and records exist,
// and how the current position steps on to the next entry that holds
// records. Every index into the state's tables is checked here, whatever the
// state holds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "reflex/state.h"

namespace zazid {

// Index entries that describe data blocks: 0 unless an open succeeded.
inline int UsableEntryCount(const RfxState &state) {
    return std::clamp<int>(state.indexCount, 0, layout::kMaxDataBlocks);
}

// Fields whose definitions and values are passed: none unless an open
// succeeded.
inline int UsableFieldCount(const RfxState &state) {
    if (UsableEntryCount(state) == 0) return 0;
    return std::clamp<int>(state.fieldCount, 0, layout::kMaxFields);
}

// Whether record `record` (from 1) of entry `entry` (from 0) exists.
inline bool IsStoredRecord(const RfxState &state, int entry, int record) {
    if (entry < 0 || entry >= UsableEntryCount(state)) return false;
    return record >= 1 && record <= state.index[entry].recCount;
}

// Steps over the current entry while it is used up (its last record read)
// or holds no records, stopping on the first entry with records still to be
// read or on the entry just past the last. Returns whether it moved.
// `entries` is UsableEntryCount, when the caller has it.
inline bool StepOverUsedEntries(RfxState &state, int entries) {
    bool moved = false;
    while (state.curBlock >= 0 && state.curBlock < entries &&
           state.recInBlock >= state.index[state.curBlock].recCount) {
        state.curBlock = static_cast<int16_t>(state.curBlock + 1);
        state.recInBlock = 0;
        moved = true;
    }
    return moved;
}

inline bool StepOverUsedEntries(RfxState &state) {
    return StepOverUsedEntries(state, UsableEntryCount(state));
}

// Whether the current position lies past the last record of the index.
inline bool IsPastLastEntry(const RfxState &state, int entries) {
    return state.curBlock < 0 || state.curBlock >= entries;
}

inline bool IsPastLastEntry(const RfxState &state) {
    return IsPastLastEntry(state, UsableEntryCount(state));
}

}  // namespace zazid
