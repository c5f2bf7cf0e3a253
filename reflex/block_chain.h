// The chain of numbered blocks that follows the file header, and the page
// rule by which structures longer than one page continue across the 1024-byte
// pages of their block.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/stream.h"
#include "reflex/layout.h"
#include "reflex/state.h"

namespace zazid {

// A walk's block numbers as it reads them: signed 16-bit words.
inline constexpr int16_t kBlockNumberPastEnd = static_cast<int16_t>(layout::kBlockNumberPastEnd);
inline constexpr int16_t kBlockNumberNone = static_cast<int16_t>(layout::kBlockNumberNone);
static_assert(layout::kBlockNumberPastEnd == kWordPastEnd,
              "a walk past the end reads the word the stream gives there");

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
    const uint32_t offset = StreamOffset(position);
    if (RfxSeekInWindow(stream, int64_t{offset})) return;
    RfxBufSeek(stream, offset, HOST_FILE_SEEK_SET);
}

// SeekTo that says whether the position lies in the buffered window: true
// when the cursor then stands on a buffered byte (remaining is at least 1),
// reached with no host call.
inline bool SeekToBuffered(RfxStream *stream, int64_t position) {
    const uint32_t offset = StreamOffset(position);
    if (RfxSeekInWindow(stream, int64_t{offset})) return true;
    RfxBufSeek(stream, offset, HOST_FILE_SEEK_SET);
    return false;
}

// Reads count bytes into `to`; a byte that cannot be read is kept as 0xFF
// (see docs/compatibility.md, "0xFF for bytes that cannot be read").
// Once one cannot be read the rest are not asked for: past the end of the
// data every further byte reads as the end too, and each attempt would cost
// the host a refill, so a damaged file whose records or texts lie past its
// end would take time in proportion to their declared size. What the buffer
// holds is copied in one piece; only a byte beyond it is read on its own.
inline void ReadBytesUntilEnd(RfxStream *stream, uint8_t *to, int count) {
    constexpr uint8_t kUnreadByte = 0xFF;
    if (RfxTakeWhollyBuffered(stream, to, count)) return;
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
    position += layout::kPageSkip;
    boundary += layout::kPageSize;
    return true;
}

// Byte test, after the byte at `position`: true when the next byte lies past
// the boundary, which has then moved a page on; that byte is read at the old
// boundary + layout::kPageSkip.
inline bool ApplyByteTest(int64_t position, int64_t &boundary) {
    if (position + 1 != boundary) return false;
    boundary += layout::kPageSize;
    return true;
}

// Record-fit test: where the attribute record after the one at `position`
// lies. It follows directly when it ends before the boundary, otherwise it
// starts layout::kRecordFitSkip bytes past the boundary, which moves a page
// on.
inline int64_t ApplyRecordFitTest(int64_t position, int64_t &boundary) {
    const int64_t next = position + layout::kAttributeRecordSize;
    if (next + (layout::kAttributeRecordSize - 1) < boundary) return next;
    const int64_t moved = boundary + layout::kRecordFitSkip;
    boundary += layout::kPageSize;
    return moved;
}

}  // namespace zazid
