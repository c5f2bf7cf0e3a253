// The walk over the field-definition entries that reads each field's name.
// Entries start 19 bytes into the block and follow one another by their
// entry length; the first page boundary lies one page after the block's
// start, and the bytes after each boundary are not part of an entry.
#pragma once

#include <cstdint>

#include "reflex/state.h"
#include "zazid/output.h"

namespace zazid {

// The definition record holds this many name bytes and a NUL.
inline constexpr int kMaxNameBytes = sizeof(SoFieldInfo::name) - 1;

class NameWalk {
public:
    explicit NameWalk(const RfxState &state);

    // Reads the name of the entry at the walk's position into name (at most
    // kMaxNameBytes bytes, then a NUL; bytes behind the NUL are left as
    // they were).
    void ReadName(RfxStream *stream, char (&name)[kMaxNameBytes + 1]);

    // Moves to the next entry, by the length of the entry last read.
    void Next() { entry_ += entryLength_; }

private:
    void ReadNameAcrossBoundary(RfxStream *stream, int16_t nameLength,
                                char (&name)[kMaxNameBytes + 1]);

    int64_t entry_;       // start of the current entry
    int64_t boundary_;    // next page boundary
    int16_t entryLength_ = 0;  // distance to the next entry, skipped bytes included
};

}  // namespace zazid
