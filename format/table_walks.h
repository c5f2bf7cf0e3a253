// The walks of the open over the structures that locate the records: the
// field table (where each field's type byte lies, across page boundaries)
// and the chain of data blocks (each looked up from the start of the chain
// by the number its predecessor names). The filter's open and the
// reference host's structure check both walk by these; each says with a
// visitor what it reads at the places the walk reaches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "format/block_walk.h"
#include "format/byte_source.h"
#include "format/layout.h"
#include "format/page_rule.h"

namespace zazid::format {

// Walks the first `count` entries of the field table of the block at
// fieldBlockPos, calling visit(index, typeBytePos) for each. Returns the
// page boundary the walk reached. The first boundary lies one page after
// the block's start, where the walk of the field names puts it too, so both
// meet the same entries in blocks of any size.
template <ByteSource Source, typename Visit>
int64_t WalkFieldTable(Source &source, int64_t fieldBlockPos, int count, Visit &&visit) {
    int64_t entry = fieldBlockPos + layout::kFirstFieldEntryOffset;
    int64_t boundary = fieldBlockPos + layout::kPageSize;
    for (int i = 0; i < count; ++i) {
        const FieldEntryWords words = source.fieldEntryAt(entry);
        // A name length of 0 or less is an empty name that takes no bytes.
        int64_t typeByte = entry + std::max<int16_t>(words.nameLength, 0) + layout::kEntryTypeAfterName;
        if (ApplyPositionTest(typeByte, boundary)) entry += layout::kPageSkip;
        visit(i, typeByte);
        entry += words.entryLength;
        ApplyPositionTest(entry, boundary);
    }
    return boundary;
}

// Follows the chain of data blocks from block `first`, each looked up from
// the start of the chain. visit(number, walk) reads the block the lookup
// ended at and answers the number of the next block (read at
// NextBlockNumberAt), or nothing to end the walk, which then answers false.
// The chain ends at a next-block number of 0. onStep is each lookup's (see
// WalkToBlock).
template <ByteSource Source, typename Visit, typename OnStep>
bool WalkDataChain(Source &source, uint16_t first, Visit &&visit, OnStep &&onStep) {
    uint16_t wanted = first;
    do {
        const BlockWalk walk = WalkToBlock(source, layout::kChainStart, wanted, onStep);
        const std::optional<uint16_t> next = visit(wanted, walk);
        if (!next) return false;
        wanted = *next;
    } while (wanted != layout::kEndOfChain);
    return true;
}

// Where a data block names the next block of the chain.
inline int64_t NextBlockNumberAt(int64_t blockPos) { return blockPos + layout::kDataNextBlockOffset; }

}  // namespace zazid::format
