// The buffered input stream: one buffer over the host's I/O object, read by
// absolute file positions. Every byte the decoders take from a database file
// comes through RfxGetByte and RfxGetWord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "input/host_file.h"

extern "C" {

struct RfxStream {
    int32_t remaining;  // buffered bytes not yet consumed; below 0 after a
                        // read means the buffer must be refilled
    uint32_t filled;    // bytes the last host read delivered
    int64_t bufPos;     // file position of the buffer's first byte
    uint8_t *cur;       // next unconsumed byte
    HostFile *host;     // the host's I/O object, not owned
    uint8_t *buffer;    // capacity bytes, owned
    uint32_t capacity;  // buffer size, and the size of every host read
};

static_assert(sizeof(RfxStream) == 48);
static_assert(offsetof(RfxStream, remaining) == 0);
static_assert(offsetof(RfxStream, filled) == 4);
static_assert(offsetof(RfxStream, bufPos) == 8);
static_assert(offsetof(RfxStream, cur) == 16);
static_assert(offsetof(RfxStream, host) == 24);
static_assert(offsetof(RfxStream, buffer) == 32);
static_assert(offsetof(RfxStream, capacity) == 40);

}  // extern "C"

namespace zazid {

// What a byte read gives when no byte can be had.
inline constexpr int kEndOfData = -1;
// A word read counts a missing low byte as that -1 cut to 16 bits, and a
// missing high byte as -1.
inline constexpr int kMissingLowByte = static_cast<uint16_t>(kEndOfData);
inline constexpr int kWordBase = 256;
// What a word read wholly past the end of the data gives: 0xFEFF.
inline constexpr int kWordPastEnd = kMissingLowByte + kWordBase * kEndOfData;

// Refills the buffer from the host and returns the next byte, or -1.
int RfxBufFill(RfxStream *stream);

// Sets the read position: absolute, or from the end of the file when mode is
// 2. Returns 0, or -1 when a host call failed.
int RfxBufSeek(RfxStream *stream, uint32_t position, int16_t mode);

// RfxBufSeek to an absolute position that lies outside the buffered window
// (RfxSeekInWindow has just said so): empties the buffer and moves the host
// there, with the same host call and result.
int RfxSeekOutsideWindow(RfxStream *stream, uint32_t position);

// RfxSeekOutsideWindow, then RfxGetByte: the byte at `position`, read by the
// refill the emptied buffer needs, or -1. One call for the two.
int RfxSeekOutsideWindowAndGetByte(RfxStream *stream, uint32_t position);

// bufPos + filled without overflow: a window that would pass the largest
// position stops there.
inline int64_t RfxWindowEnd(const RfxStream *stream) {
    constexpr int64_t kLargest = INT64_MAX;
    if (stream->bufPos > kLargest - static_cast<int64_t>(stream->filled)) return kLargest;
    return stream->bufPos + stream->filled;
}

// Moves the cursor to `target` when it lies in the buffered window, with no
// host call, and says whether it did; a target outside is left to
// RfxBufSeek. The decoders' seeks mostly land in the window, so this part
// is inline.
inline bool RfxSeekInWindow(RfxStream *stream, int64_t target) {
    if (target < stream->bufPos || target >= RfxWindowEnd(stream)) return false;
    const int64_t offset = target - stream->bufPos;  // below filled
    stream->remaining = static_cast<int32_t>(stream->filled - static_cast<uint32_t>(offset));
    stream->cur = stream->buffer + offset;
    return true;
}

// The current read position.
inline int64_t RfxStreamPosition(const RfxStream *stream) {
    return stream->bufPos + stream->filled - stream->remaining;
}

// The current read position as the host is told it, in 32 bits: the
// unsigned sum wraps instead of overflowing.
inline uint32_t RfxTellPosition(const RfxStream *stream) {
    return static_cast<uint32_t>(stream->filled) + static_cast<uint32_t>(stream->bufPos) -
           static_cast<uint32_t>(stream->remaining);
}

// The next byte, 0 to 255, or -1 when none can be had.
inline int RfxGetByte(RfxStream *stream) {
    if (--stream->remaining < 0) return RfxBufFill(stream);
    return *stream->cur++;
}

// Copies count bytes; made for the short copies of records and texts (tens
// of bytes), which GCC would otherwise inline as a string instruction that
// is slow to start. Pieces of 16 bytes, the last one overlapping the one
// before; nothing is read or written outside the count.
inline void RfxCopyBytes(uint8_t *to, const uint8_t *from, size_t count) {
    constexpr size_t kPiece = 16;
    constexpr size_t kHalf = kPiece / 2;
    constexpr size_t kQuarter = kPiece / 4;
    if (count >= kPiece) {
        for (size_t i = 0; i + kPiece < count; i += kPiece) std::memcpy(to + i, from + i, kPiece);
        std::memcpy(to + count - kPiece, from + count - kPiece, kPiece);
    } else if (count >= kHalf) {
        std::memcpy(to, from, kHalf);
        std::memcpy(to + count - kHalf, from + count - kHalf, kHalf);
    } else if (count >= kQuarter) {
        std::memcpy(to, from, kQuarter);
        std::memcpy(to + count - kQuarter, from + count - kQuarter, kQuarter);
    } else {
        for (size_t i = 0; i < count; ++i) to[i] = from[i];
    }
}

// Copies into `to` up to count of the bytes the buffer still holds and
// returns how many it copied: exactly what that many RfxGetByte calls would
// deliver, leaving the stream as they would, with no host call. It gives 0
// when the buffer is exhausted; the next byte then takes RfxGetByte, which
// refills the buffer or reports the end of the data.
inline int RfxTakeBuffered(RfxStream *stream, uint8_t *to, int count) {
    const int32_t held = stream->remaining;
    if (held <= 0 || count <= 0) return 0;
    const int taken = held < count ? held : count;
    RfxCopyBytes(to, stream->cur, static_cast<size_t>(taken));
    stream->cur += taken;
    stream->remaining = held - taken;
    return taken;
}

// Copies count bytes when the buffer holds them all, as RfxTakeBuffered
// would, and says whether it did; otherwise the stream is left as it was.
// The common case of a record or text read, taken without the loop that
// reads across a refill.
inline bool RfxTakeWhollyBuffered(RfxStream *stream, uint8_t *to, int count) {
    if (count <= 0 || stream->remaining < count) return false;
    RfxCopyBytes(to, stream->cur, static_cast<size_t>(count));
    stream->cur += count;
    stream->remaining -= count;
    return true;
}

// The next two bytes as a little-endian word; callers keep the low 16 bits.
// A missing low byte counts as 0xFFFF and a missing high byte as -1, so a
// word read wholly past the end gives 0xFEFF.
inline int RfxGetWord(RfxStream *stream) {
    int low = RfxGetByte(stream);
    int high = RfxGetByte(stream);
    if (low < 0) low = kMissingLowByte;
    return low + kWordBase * high;
}

}  // namespace zazid
