#include "reflex/block_chain.h"

#include <cstdint>
#include <limits>

#include "input/stream.h"

namespace zazid {
namespace {

constexpr int64_t kLastFilePosition = std::numeric_limits<int32_t>::max();

// Positions kept in the state are 32-bit; a walk that went beyond what they
// hold has run far past any file the filter reads.
int32_t StatePosition(int64_t position) {
    if (position > kLastFilePosition) return std::numeric_limits<int32_t>::max();
    if (position < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(position);
}

}  // namespace

LookupEnd WalkToBlock(int16_t wanted, RfxState *state) {
    RfxStream *stream = state->stream;
    int64_t walk = state->walkStart;
    int16_t number = 0;
    do {
        SeekTo(stream, walk);
        RfxGetByte(stream);  // header byte 0 carries nothing the walk needs
        const int exponent = RfxGetByte(stream);
        number = static_cast<int16_t>(RfxGetWord(stream));
        const int32_t size = layout::BlockSizeForExponent(exponent);
        if (size == 0) return LookupEnd::SizeTooLarge;
        state->blockPos = StatePosition(walk);
        walk += size;
        // Past any position the state can hold there is no data to walk.
        if (number != wanted && walk > kLastFilePosition) number = kBlockNumberPastEnd;
    } while (number != wanted && number != kBlockNumberPastEnd);
    state->blockLimit = StatePosition(walk);
    if (number == kBlockNumberNone) return LookupEnd::NumberedNone;
    return number == wanted ? LookupEnd::Found : LookupEnd::PastEnd;
}

int RfxFindBlock(int16_t wanted, RfxState *state) {
    switch (WalkToBlock(wanted, state)) {
    case LookupEnd::NumberedNone:
    case LookupEnd::SizeTooLarge: return -1;
    case LookupEnd::Found:
    case LookupEnd::PastEnd: break;
    }
    return 0;
}

}  // namespace zazid
