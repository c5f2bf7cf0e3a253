// Passing one field value of a record to the host, by the field's type.
#pragma once

#include <cstdint>

#include "reflex/decoder_output.h"
#include "reflex/layout.h"
#include "reflex/state.h"

namespace zazid {

// The value buffer holds one piece of text and a closing NUL.
inline constexpr int kValueBufferSize = layout::kTextPieceSize + 1;

// What every value encoder works with: where values go, the state (stream,
// index, current entry), and the value buffer private to one record read.
struct ValueOutput {
    const DecoderOutput &routines;
    RfxState &state;
    uint8_t *value;  // kValueBufferSize bytes
};

// Passes the value of a field of type `type` whose bytes in the record start
// at `bytes` (as many as layout::StoredWidth(type) says).
void SendFieldValue(const ValueOutput &out, uint8_t type, const uint8_t *bytes);

}  // namespace zazid
