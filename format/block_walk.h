// The walk along the chain of numbered blocks that follows the file header:
// from a start position, block by block by each block's size, to the first
// block of the wanted number. Every block lookup of the format is this walk,
// in the filter and in the reference host's check alike.
#pragma once

#include <cstdint>
#include <limits>

#include "format/byte_source.h"
#include "format/layout.h"

namespace zazid::format {

// How a walk ended.
enum class WalkEnd {
    Found,         // at a block of the wanted number
    PastEnd,       // where no block number could be read any more
    NumberedNone,  // at a block numbered 0xFFFF, which a lookup takes as not found
    SizeTooLarge,  // at a block whose size exponent the format refuses
};

struct BlockWalk {
    WalkEnd end = WalkEnd::PastEnd;
    // Where the walk ended: at the block found, at the block numbered 0xFFFF,
    // at the block whose exponent was refused, or (PastEnd) where no block
    // number could be read: the end of the blocks it stepped over.
    int64_t blockPos = 0;
    int64_t blockSize = 0;    // of the block at blockPos, as its exponent gives it; 0 when refused
    int refusedExponent = 0;  // SizeTooLarge: the exponent met at blockPos
};

// The filter keeps file positions in 32 bits: a walk that steps beyond what
// they hold has run past any file it reads.
inline constexpr int64_t kLastFilePosition = std::numeric_limits<int32_t>::max();

// Walks from walkStart to the first block numbered wanted. The source has
// read the header of the block where the walk ended last. onStep(pos) is
// called with the position of each block the walk steps over, as it leaves
// it for the next.
template <ByteSource Source, typename OnStep>
BlockWalk WalkToBlock(Source &source, int64_t walkStart, uint16_t wanted, OnStep &&onStep) {
    BlockWalk walk;
    int64_t position = walkStart;
    uint16_t number = 0;
    do {
        const BlockHeader header = source.blockHeaderAt(position);
        number = header.number;
        const int64_t size = layout::BlockSizeForExponent(header.exponent);
        if (position != walkStart) onStep(walk.blockPos);
        walk.blockPos = position;
        walk.blockSize = size;
        if (size == 0) {
            walk.end = WalkEnd::SizeTooLarge;
            walk.refusedExponent = header.exponent;
            return walk;
        }
        position += size;
        // Past any position the filter can hold there is no data to walk.
        if (number != wanted && position > kLastFilePosition) number = layout::kBlockNumberPastEnd;
    } while (number != wanted && number != layout::kBlockNumberPastEnd);
    if (number == layout::kBlockNumberNone) {
        walk.end = WalkEnd::NumberedNone;
    } else {
        walk.end = number == wanted ? WalkEnd::Found : WalkEnd::PastEnd;
    }
    return walk;
}

template <ByteSource Source>
BlockWalk WalkToBlock(Source &source, int64_t walkStart, uint16_t wanted) {
    return WalkToBlock(source, walkStart, wanted, [](int64_t) {});
}

}  // namespace zazid::format
