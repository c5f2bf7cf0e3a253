// Passing one field value of a record to the host, by the field's type.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/prefix_copy.h"
#include "input/stream.h"
#include "reflex/block_chain.h"
#include "reflex/decoder_output.h"
#include "format/layout.h"
#include "reflex/state.h"

namespace zazid {

// The value buffer holds one piece of text and a closing NUL.
inline constexpr int kValueBufferSize = layout::kTextPieceSize + 1;

// What every value encoder works with: where values go, the state (stream,
// index, current entry), and the value buffer private to one record read.
// The encoders that are not inline take it by value: a copy whose address
// leaves the record loop, so the loop's own one is never assumed changed by
// an output call and its words stay in registers.
struct ValueOutput {
    const RecordRoutines &routines;
    RfxState &state;
    uint8_t *value;  // kValueBufferSize bytes
};

// A long text, inline or in a block of its own.
void SendLongText(ValueOutput out, const uint8_t *bytes);

// The parts of a counted text (below) that are not the usual one: the empty
// text, and a text read on from its length byte that is empty (length 0 or
// no byte), longer than one piece, or not wholly in the buffer.
void SendEmptyText(ValueOutput out);
void SendTextAfterLength(ValueOutput out, RfxStream *stream, int length);

// The values held in the record itself, passed from its bytes (as many as
// layout::StoredWidth says for the type). They are inline: a record's fields
// are mostly of these types, and a call per field costs as much as the
// value's own work.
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

// Passes the first `length` bytes of the value buffer, closed with a NUL, as
// a text of one piece.
inline void SendWholeText(const ValueOutput &out, int length) {
    out.value[length] = 0;
    out.routines.FirstPiece(reinterpret_cast<const char *>(out.value), length, 0);
}

// A counted text of up to 255 bytes in the record's block, at the block's
// position plus the stored offset taken as a signed number. The usual text,
// one piece that the buffer holds, is passed inline, closed with a NUL. When
// the position lies in the buffered window, the length byte and a short
// text are taken from the buffer at once, leaving the stream as the byte
// read and RfxTakeShortWhollyBuffered would.
inline void SendText(const ValueOutput &out, const uint8_t *bytes) {
    const uint16_t offset = fixed_values::WordAt(bytes);
    if (offset <= layout::kLastEmptyTextOffset) {
        SendEmptyText(out);
        return;
    }
    const RfxState &state = out.state;
    RfxStream *stream = state.stream;
    const int64_t lengthPos =
        int64_t{state.index[state.curBlock].pos} + static_cast<int16_t>(offset);
    static_assert(kValueBufferSize >= kPrefixCopySpan);
    int length = kEndOfData;
    if (SeekInWindow(stream, lengthPos)) {
        const uint8_t *lengthByte = stream->cur;
        length = *lengthByte;
        const int32_t afterLength = stream->remaining - 1;
        if (length > 0 && length <= kPrefixCopySpan && afterLength >= kPrefixCopySpan) {
            CopyPrefix(out.value, lengthByte + 1, length);
            stream->cur = stream->cur + 1 + length;
            stream->remaining = afterLength - length;
            SendWholeText(out, length);
            return;
        }
        stream->cur = stream->cur + 1;
        stream->remaining = afterLength;
    } else {
        length = GetByteOutsideWindow(stream, lengthPos);
    }
    if (length > 0 && length <= layout::kTextPieceSize &&
        RfxTakeShortWhollyBuffered(stream, out.value, length)) {
        SendWholeText(out, length);
        return;
    }
    SendTextAfterLength(out, stream, length);
}

}  // namespace zazid
