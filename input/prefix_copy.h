// Copying a short run of bytes whose length varies from call to call (a
// text's) without a branch on the length. The branches of a copy by pieces
// (16, 8, 4 bytes or fewer) follow each text's length and are mispredicted
// about once a text; here both spans are read whole and the bytes past the
// count are written back as they were.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/stream.h"

namespace zazid {

// The longest count CopyPrefix takes, and the bytes it reads from both
// spans and writes to `to`.
inline constexpr int kPrefixCopySpan = 32;

// Copies the first count (0 to kPrefixCopySpan) bytes of `from` to `to`;
// the other bytes of `to`'s span keep their values. Both spans must hold
// kPrefixCopySpan bytes.
inline void CopyPrefix(uint8_t *to, const uint8_t *from, int count) {
#if defined(__SSE2__)
    constexpr int kLane = 16;
    const __m128i firstIndexes =
        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i laneStep = _mm_set1_epi8(kLane);
    const __m128i counts = _mm_set1_epi8(static_cast<char>(count));
    __m128i indexes = firstIndexes;
    for (int lane = 0; lane < kPrefixCopySpan; lane += kLane) {
        // Bytes whose index is below the count: a signed compare, exact for
        // indexes and counts up to kPrefixCopySpan.
        const __m128i taken = _mm_cmpgt_epi8(counts, indexes);
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + lane));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + lane));
        const __m128i merged =
            _mm_or_si128(_mm_and_si128(taken, source), _mm_andnot_si128(taken, kept));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + lane), merged);
        indexes = _mm_add_epi8(indexes, laneStep);
    }
#else
    RfxCopyBytes(to, from, static_cast<size_t>(count));
#endif
}

// RfxTakeWhollyBuffered for a destination with room for kPrefixCopySpan
// bytes: a count of up to that many, with that many bytes buffered, is
// copied by CopyPrefix. The same bytes and stream state.
inline bool RfxTakeShortWhollyBuffered(RfxStream *stream, uint8_t *to, int count) {
    if (count < 0 || count > kPrefixCopySpan || stream->remaining < kPrefixCopySpan) {
        return RfxTakeWhollyBuffered(stream, to, count);
    }
    if (count == 0) return false;
    CopyPrefix(to, stream->cur, count);
    stream->cur += count;
    stream->remaining -= count;
    return true;
}

}  // namespace zazid
