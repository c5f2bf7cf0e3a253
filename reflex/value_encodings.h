// Passing one field value of a record to the host, by the field's type.
#pragma once

#include <cstdint>

#include "filter/proc.h"
#include "reflex/layout.h"

namespace zazid {

// The value buffer holds one piece of text and a closing NUL.
inline constexpr int kValueBufferSize = layout::kTextPieceSize + 1;

// What every value encoder works with: the instance (output routines,
// state), and the value buffer private to one record read.
struct ValueOutput {
    RfxProc *proc;
    uint8_t *value;  // kValueBufferSize bytes
};

// Passes the value of a field of type `type` whose bytes in the record start
// at `bytes` (as many as layout::StoredWidth(type) says).
void SendFieldValue(const ValueOutput &out, uint8_t type, const uint8_t *bytes);

}  // namespace zazid
