// Passing one field value of a record to the host, by the field's type.
#pragma once

#include <cstdint>

#include "filter/proc.h"

namespace zazid {

// Texts go to the host in pieces of at most this many bytes.
inline constexpr int kTextPieceSize = 128;
// The value buffer holds one piece and a closing NUL.
inline constexpr int kValueBufferSize = kTextPieceSize + 1;

// What every value encoder works with: the instance (output routines,
// state), and the value buffer private to one record read.
struct ValueOutput {
    RfxProc *proc;
    uint8_t *value;  // kValueBufferSize bytes
};

// Passes the value of a field of type `type` whose bytes in the record start
// at `bytes` (as many as StoredWidth(type) says).
void SendFieldValue(const ValueOutput &out, uint8_t type, const uint8_t *bytes);

}  // namespace zazid
