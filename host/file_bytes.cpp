/*
 * Steps along a chain of blocks by their sizes until it meets the wanted number, the past-the-end
 * number or a refused size, and reports where and why it stopped.
 */
#include "host/file_bytes.h"

#include <limits>

namespace zazid::host {
namespace {

// The filter keeps file positions in 32 bits: a walk that steps beyond what
// they hold has run past any file it reads.
constexpr int64_t kLastFilterPosition = std::numeric_limits<int32_t>::max();

}  // namespace

BlockWalk WalkToBlock(const FileBytes &file, int64_t walkStart, uint16_t wanted) {
    BlockWalk walk;
    int64_t position = walkStart;
    uint16_t number = 0;
    do {
        // walk.blockPos still names the block of the round before; in the first round there is
        // none, hence the test against walkStart.
        if (file.holds(walk.blockPos, layout::kBlockHeaderSize) && position != walkStart) {
            walk.lastBlockPos = walk.blockPos;
        }
        const int exponent = file.byteAt(position + layout::kBlockExponentOffset);
        number = file.wordAt(position + layout::kBlockNumberOffset);
        const int64_t size = layout::BlockSizeForExponent(exponent);
        walk.blockPos = position;
        walk.blockSize = size;
        // A size of 0 would leave the position where it is and the loop without an end.
        if (size == 0) {
            walk.end = WalkEnd::SizeTooLarge;
            walk.refusedExponent = exponent;
            return walk;
        }
        position += size;
        if (number != wanted && position > kLastFilterPosition) {
            number = layout::kBlockNumberPastEnd;
        }
    } while (number != wanted && number != layout::kBlockNumberPastEnd);
    // Tested first, so a search for this very number ends as not found although the loop matched
    // it.
    if (number == layout::kBlockNumberNone) {
        walk.end = WalkEnd::NumberedNone;
    } else {
        walk.end = number == wanted ? WalkEnd::Found : WalkEnd::PastEnd;
    }
    return walk;
}

}  // namespace zazid::host
