// The page rule by which structures longer than one page continue across
// the 1024-byte pages of their block. `boundary` is the file position of the
// next page boundary of the walk that applies a test. The filter's reads and
// the reference host's structure check both apply these, so they agree on
// where every structure lies.
#pragma once

#include <cstdint>

#include "format/layout.h"

namespace zazid::format {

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

}  // namespace zazid::format
