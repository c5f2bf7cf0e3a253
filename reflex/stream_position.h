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

// Moves the cursor to an absolute position when it lies in the buffered
// window, with no host call, and says whether it did: the cursor then
// stands on a buffered byte (remaining is at least 1). Otherwise the stream
// is left as it was, for SeekTo or GetByteOutsideWindow.
inline bool SeekInWindow(RfxStream *stream, int64_t position) {
    return RfxSeekInWindow(stream, int64_t{StreamOffset(position)});
}

// SeekTo, then RfxGetByte, for a position SeekInWindow has just found
// outside the window: the seek and the refill it leads to in one call.
inline int GetByteOutsideWindow(RfxStream *stream, int64_t position) {
    return RfxSeekOutsideWindowAndGetByte(stream, StreamOffset(position));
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

// Finishes ReadBytesUntilEnd of count bytes (at least 1) whose first byte,
// `first`, has just been read on its own, as after a seek outside the
// window: that read refilled the buffer, which then mostly holds the rest.
// The same bytes, stream state and host calls as ReadBytesUntilEnd from
// before that byte.
inline void ReadBytesAfterFirst(RfxStream *stream, int first, uint8_t *to, int count) {
    constexpr uint8_t kUnreadByte = 0xFF;
    if (first < 0) {
        std::memset(to, kUnreadByte, static_cast<size_t>(count));
        return;
    }
    to[0] = static_cast<uint8_t>(first);
    ReadBytesUntilEnd(stream, to + 1, count - 1);
}

}  // namespace zazid
