// Passing one field value of a record to the host, by the field's type.
#pragma once

#include <cstdint>
#include <cstring>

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

// The two texts, which read from elsewhere in the file: a counted text of
// the record's block (type 1) and a long text, inline or in its own block.
void SendText(const ValueOutput &out, const uint8_t *bytes);
void SendLongText(const ValueOutput &out, const uint8_t *bytes);

// The values held in the record itself, passed from its bytes. They are
// inline: a record's fields are mostly of these types, and a call per field
// costs as much as the value's own work.
namespace fixed_values {

inline uint16_t WordAt(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void SendNumber(const ValueOutput &out, const uint8_t *bytes) {
    std::memcpy(out.value, bytes, layout::kNumberWidth);
    out.routines.Field(layout::IsNullNumber(bytes) ? nullptr : out.value);
}

inline void SendInt32(const ValueOutput &out, int32_t number) {
    std::memcpy(out.value, &number, sizeof number);
    out.routines.Field(out.value);
}

inline void SendDate(const ValueOutput &out, const uint8_t *bytes) {
    const uint16_t day = WordAt(bytes);
    if (day == layout::kNullDate) {
        out.routines.Field(nullptr);
        return;
    }
    SendInt32(out, day);
}

inline void SendInteger(const ValueOutput &out, const uint8_t *bytes) {
    const int16_t number = static_cast<int16_t>(WordAt(bytes));
    if (number == layout::kNullInteger) {
        out.routines.Field(nullptr);
        return;
    }
    SendInt32(out, number);
}

}  // namespace fixed_values

// Passes the value of a field of type `type` whose bytes in the record start
// at `bytes` (as many as layout::StoredWidth(type) says).
inline void SendFieldValue(const ValueOutput &out, uint8_t type, const uint8_t *bytes) {
    switch (type) {
    case layout::kTypeNumber: fixed_values::SendNumber(out, bytes); break;
    case layout::kTypeDate: fixed_values::SendDate(out, bytes); break;
    case layout::kTypeInteger: fixed_values::SendInteger(out, bytes); break;
    case layout::kTypeText: SendText(out, bytes); break;
    case layout::kTypeLongText: SendLongText(out, bytes); break;
    default: out.routines.Field(nullptr); break;
    }
}

}  // namespace zazid
