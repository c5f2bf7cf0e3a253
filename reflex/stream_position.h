// Moving the filter's stream to file positions computed from the file's
// contents, and reading runs of bytes there.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/stream.h"

namespace zazid {

// A position as the stream takes it. Positions computed from file contents
// are kept in 64 bits so no sum overflows; one outside the file reaches no
// byte and reads as the end of the data.
inline uint32_t StreamOffset(int64_t position) { return static_cast<uint32_t>(position); }

// Moves the stream to an absolute position. The decoders do not look at the
// result: a position the host cannot reach reads as the end of the data.
inline void SeekTo(RfxStream *stream, int64_t position) {
    const uint32_t offset = StreamOffset(position);
    if (RfxSeekInWindow(stream, int64_t{offset})) return;
    RfxSeekOutsideWindow(stream, offset);
}

// SeekTo that says whether the position lies in the buffered window: true
// when the cursor then stands on a buffered byte (remaining is at least 1),
// reached with no host call.
inline bool SeekToBuffered(RfxStream *stream, int64_t position) {
    const uint32_t offset = StreamOffset(position);
    if (RfxSeekInWindow(stream, int64_t{offset})) return true;
    RfxSeekOutsideWindow(stream, offset);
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

// ReadBytesUntilEnd for a stream whose buffer is used up, as a seek outside
// the window leaves it: the first byte, read on its own, refills the buffer,
// which then mostly holds the rest. The same bytes, stream state and host
// calls as ReadBytesUntilEnd, on any stream; only shorter when the buffer
// is used up.
inline void ReadBytesFromEmptyBuffer(RfxStream *stream, uint8_t *to, int count) {
    constexpr uint8_t kUnreadByte = 0xFF;
    if (count <= 0) return;
    const int first = RfxGetByte(stream);
    if (first < 0) {
        std::memset(to, kUnreadByte, static_cast<size_t>(count));
        return;
    }
    to[0] = static_cast<uint8_t>(first);
    ReadBytesUntilEnd(stream, to + 1, count - 1);
}

}  // namespace zazid
