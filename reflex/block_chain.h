// The filter's lookups along the chain of numbered blocks that follows the
// file header: the format's block walk over the filter's stream, its result
// kept in the per-file state.
#pragma once

#include <cstdint>
#include <optional>

#include "format/block_walk.h"
#include "format/layout.h"
#include "format/page_rule.h"
#include "input/stream.h"
#include "reflex/state.h"
#include "reflex/stream_position.h"

namespace zazid {

using format::ApplyByteTest;
using format::ApplyPositionTest;
using format::ApplyRecordFitTest;
using format::WalkEnd;

static_assert(layout::kBlockNumberPastEnd == kWordPastEnd,
              "a walk past the end reads the word the stream gives there");

// Keeps a walk's end in the state as the filter's lookups always have:
// blockPos is the last block whose size could be worked out (lastSized, or
// unchanged when there was none) and, unless a block of too large a size
// ended the walk, blockLimit is blockPos plus that block's size.
void KeepWalkInState(const format::BlockWalk &walk, std::optional<int64_t> lastSized,
                     RfxState *state);

// Walks the block chain from state->walkStart to the block numbered wanted,
// keeping the end in the state (KeepWalkInState). The stream is left just
// after the number of the block where the walk ended.
WalkEnd WalkToBlock(int16_t wanted, RfxState *state);

// The walk above with its end folded into 0 or -1: -1 when the block found is
// numbered 0xFFFF or a size exponent of 15 or more was met, else 0 (a walk
// that runs off the end of the file gives 0, with blockPos at the end).
int RfxFindBlock(int16_t wanted, RfxState *state);

}  // namespace zazid
