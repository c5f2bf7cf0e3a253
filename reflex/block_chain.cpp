/*
 * Runs the format's block walk over the filter's stream and writes the outcome into the per-file
 * state. The walk reports positions through a callback, and the latest one stands in as blockPos
 * when a size is too large. ReadDataChain calls KeepWalkInState directly, so both routes leave the
 * state alike.
 */
#include "reflex/block_chain.h"

#include <cstdint>
#include <limits>

#include "reflex/stream_source.h"

namespace zazid {
namespace {

// Positions kept in the state are 32-bit; a walk that went beyond what they
// hold has run far past any file the filter reads.
int32_t StatePosition(int64_t position) {
    if (position > format::kLastFilePosition) return std::numeric_limits<int32_t>::max();
    if (position < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(position);
}

}  // namespace

void KeepWalkInState(const format::BlockWalk &walk, std::optional<int64_t> lastSized,
                     RfxState *state) {
    if (walk.end == WalkEnd::SizeTooLarge) {
        if (lastSized) state->blockPos = StatePosition(*lastSized);
        return;
    }
    state->blockPos = StatePosition(walk.blockPos);
    // Each value is clamped on its own, so near the 32-bit limit the two can lie closer together
    // than the block size.
    state->blockLimit = StatePosition(walk.blockPos + walk.blockSize);
}

WalkEnd WalkToBlock(int16_t wanted, RfxState *state) {
    StreamSource source{state->stream};
    std::optional<int64_t> lastSized;
    // Block numbers compare unsigned: a wanted of -1 is looked up as 0xFFFF.
    const format::BlockWalk walk =
        format::WalkToBlock(source, state->walkStart, static_cast<uint16_t>(wanted),
                            [&](int64_t stepped) { lastSized = stepped; });
    KeepWalkInState(walk, lastSized, state);
    return walk.end;
}

int RfxFindBlock(int16_t wanted, RfxState *state) {
    switch (WalkToBlock(wanted, state)) {
    case WalkEnd::NumberedNone:
    case WalkEnd::SizeTooLarge: return -1;
    case WalkEnd::Found:
    case WalkEnd::PastEnd: break;
    }
    return 0;
}

}  // namespace zazid
