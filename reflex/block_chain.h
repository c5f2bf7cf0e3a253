// The chain of numbered blocks that follows the file header, and the page
// rule by which structures longer than one page continue across the 1024-byte
// pages of their block.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/stream.h"
#include "reflex/state.h"

namespace zazid {

// Where every lookup of the open begins: the first block after the header.
inline constexpr int32_t kChainStart = 2048;
// A long-text block numbered n is looked for from n x 512.
inline constexpr int32_t kLongTextNumberUnit = 512;
// Size of one page; also the size of a block whose exponent is 0.
inline constexpr int32_t kPageSize = 1024;
// Bytes after a page boundary that the position and byte tests skip.
inline constexpr int32_t kPageSkip = 6;
// Bytes after a page boundary that the record-fit test skips.
inline constexpr int32_t kRecordFitSkip = 16;
// Size of one attribute record, as the record-fit test places them.
inline constexpr int32_t kAttributeRecordSize = 10;
// The largest size exponent the filter accepts: 1024 x 2^14 = 16 MB. From 15
// on a 16-bit size no longer holds the block, and the walk stops there.
inline constexpr int kMaxSizeExponent = 14;

// Offsets inside every block header.
inline constexpr int32_t kBlockExponentOffset = 1;
inline constexpr int32_t kBlockNumberOffset = 2;
inline constexpr int32_t kBlockRecCountOffset = 4;

// What RfxGetWord yields wholly past the end of the data, as a signed number.
inline constexpr int16_t kBlockNumberPastEnd = static_cast<int16_t>(kWordPastEnd);
// A block carrying this number ends a lookup with -1.
inline constexpr int16_t kBlockNumberNone = -1;

// Block size in bytes for a size exponent as read (-1 at end of data), or 0
// when the exponent is too large for any block the filter handles.
constexpr int32_t BlockSizeForExponent(int exponent) {
    if (exponent <= 0) return kPageSize;
    if (exponent > kMaxSizeExponent) return 0;
    return kPageSize << exponent;
}

// How a walk along the block chain ended.
enum class LookupEnd {
    Found,         // at the block of the wanted number
    PastEnd,       // at the end of the data, where no block number can be read
    NumberedNone,  // at a block numbered 0xFFFF
    SizeTooLarge,  // at a block whose size exponent is 15 or more
};

// Walks the block chain from state->walkStart to the block numbered wanted.
// Sets blockPos to the last block whose size could be worked out and, unless
// a block of too large a size ended the walk, blockLimit to blockPos plus
// that block's size. The stream is left just after the number of the block
// where the walk ended.
LookupEnd WalkToBlock(int16_t wanted, RfxState *state);

// The walk above with its end folded into 0 or -1: -1 when the block found is
// numbered 0xFFFF or a size exponent of 15 or more was met, else 0 (a walk
// that runs off the end of the file gives 0, with blockPos at the end).
int RfxFindBlock(int16_t wanted, RfxState *state);

// A position as the stream takes it. Positions computed from file contents
// are kept in 64 bits so no sum overflows; one outside the file reaches no
// byte and reads as the end of the data.
inline uint32_t StreamOffset(int64_t position) { return static_cast<uint32_t>(position); }

// Moves the stream to an absolute position. The decoders do not look at the
// result: a position the host cannot reach reads as the end of the data.
inline void SeekTo(RfxStream *stream, int64_t position) {
    constexpr int16_t kSeekAbsolute = 0;
    RfxBufSeek(stream, StreamOffset(position), kSeekAbsolute);
}

// Reads count bytes into `to`; a byte that cannot be read is kept as 0xFF.
// Once one cannot be read the rest are not asked for: past the end of the
// data every further byte reads as the end too, and each attempt would cost
// the host a refill, so a damaged file whose records or texts lie past its
// end would take time in proportion to their declared size. What the buffer
// holds is copied in one piece; only a byte beyond it is read on its own.
inline void ReadBytesUntilEnd(RfxStream *stream, uint8_t *to, int count) {
    constexpr uint8_t kUnreadByte = 0xFF;
    int i = 0;
    while (i < count) {
        const int taken = RfxTakeBuffered(stream, to + i, count - i);
        if (taken > 0) {
            i += taken;
            continue;
        }
        const int byte = RfxGetByte(stream);
        if (byte < 0) {
            std::memset(to + i, kUnreadByte, static_cast<size_t>(count - i));
            return;
        }
        to[i++] = static_cast<uint8_t>(byte);
    }
}

// The page rule. `boundary` is the file position of the next page boundary
// of the walk that applies the test.

// Position test: a position computed by adding a length that lies beyond the
// boundary moves past the skipped bytes, and the boundary moves a page on. A
// position equal to the boundary stays. Returns whether it moved.
inline bool ApplyPositionTest(int64_t &position, int64_t &boundary) {
    if (position <= boundary) return false;
    position += kPageSkip;
    boundary += kPageSize;
    return true;
}

// Byte test, after the byte at `position`: true when the next byte lies past
// the boundary, which has then moved a page on; that byte is read at the old
// boundary + kPageSkip.
inline bool ApplyByteTest(int64_t position, int64_t &boundary) {
    if (position + 1 != boundary) return false;
    boundary += kPageSize;
    return true;
}

// Record-fit test: where the attribute record after the one at `position`
// lies. It follows directly when it ends before the boundary, otherwise it
// starts kRecordFitSkip bytes past the boundary, which moves a page on.
inline int64_t ApplyRecordFitTest(int64_t position, int64_t &boundary) {
    const int64_t next = position + kAttributeRecordSize;
    if (next + (kAttributeRecordSize - 1) < boundary) return next;
    const int64_t moved = boundary + kRecordFitSkip;
    boundary += kPageSize;
    return moved;
}

}  // namespace zazid
