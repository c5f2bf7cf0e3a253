#include "reflex/name_walk.h"

#include <algorithm>

#include "input/stream.h"
#include "reflex/block_chain.h"
#include "format/layout.h"

namespace zazid {
namespace {

constexpr int64_t kNameOffset = layout::kEntryNameOffset;
// The name ends before the boundary when entry + length + 4 lies below it.
constexpr int64_t kNameEndFromEntry = kNameOffset - 1;
// Bytes between the entry length and the name length.
constexpr int kBytesBeforeNameLength =
    layout::kEntryNameLengthOffset - layout::kEntryLengthOffset - layout::kWordWidth;
inline char NameByte(RfxStream *stream) {
    // A byte that cannot be read (-1) is kept as 0xFF; see
    // docs/compatibility.md, "0xFF for bytes that cannot be read".
    return static_cast<char>(static_cast<uint8_t>(RfxGetByte(stream)));
}

}  // namespace

NameWalk::NameWalk(const RfxState &state)
    : entry_(int64_t{state.namesPos} + layout::kFirstFieldEntryOffset),
      boundary_(int64_t{state.namesPos} + layout::kPageSize) {}

void NameWalk::ReadName(RfxStream *stream, char (&name)[kMaxNameBytes + 1]) {
    ApplyPositionTest(entry_, boundary_);
    SeekTo(stream, entry_);
    entryLength_ = static_cast<int16_t>(RfxGetWord(stream));
    // The byte before the name length is not used here.
    for (int i = 0; i < kBytesBeforeNameLength; ++i) RfxGetByte(stream);
    const int16_t nameLength = static_cast<int16_t>(RfxGetWord(stream));
    if (nameLength <= 0) {
        name[0] = '\0';
        return;
    }
    const int stored = std::min<int>(nameLength, kMaxNameBytes);
    if (entry_ + nameLength + kNameEndFromEntry < boundary_) {
        for (int j = 0; j < stored; ++j) name[j] = NameByte(stream);
    } else {
        ReadNameAcrossBoundary(stream, nameLength, name);
    }
    name[stored] = '\0';
}

// Goes through the name byte by byte; at each boundary the bytes behind it
// are skipped and the entry counts them in its length.
void NameWalk::ReadNameAcrossBoundary(RfxStream *stream, int16_t nameLength,
                                      char (&name)[kMaxNameBytes + 1]) {
    int64_t position = entry_ + kNameOffset;
    for (int j = 0; j < nameLength; ++j) {
        if (j < kMaxNameBytes) name[j] = NameByte(stream);
        const int64_t boundary = boundary_;
        if (ApplyByteTest(position, boundary_)) {
            position = boundary + layout::kPageSkip;
            SeekTo(stream, position);
            entryLength_ = static_cast<int16_t>(entryLength_ + layout::kPageSkip);
        } else {
            ++position;
        }
    }
}

}  // namespace zazid
