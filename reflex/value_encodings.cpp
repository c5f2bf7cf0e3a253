#include "reflex/value_encodings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "input/stream.h"
#include "reflex/block_chain.h"
#include "format/layout.h"

namespace zazid {
namespace {

// In a long-text block the length word follows 2 unused bytes after the
// block number, where the block lookup leaves the stream.
constexpr int kLongTextLengthSkip = layout::kLongTextLengthOffset - layout::kBlockHeaderSize;
constexpr int kInlineTextMax = layout::kInlineTextMax;
constexpr int kTextPieceSize = layout::kTextPieceSize;

using fixed_values::WordAt;

inline const char *Text(const uint8_t *value) { return reinterpret_cast<const char *>(value); }

inline void ReadBytes(RfxStream *stream, uint8_t *to, int count) {
    ReadBytesUntilEnd(stream, to, count);
}

void SendEmptyPiece(const ValueOutput &out) { out.routines.FirstPiece(Text(out.value), 0, 0); }

// Reads count bytes (at most one piece) into the value buffer, closes them
// with a NUL and passes them.
void SendTerminatedPiece(const ValueOutput &out, RfxStream *stream, int count, bool first,
                         bool more) {
    ReadBytes(stream, out.value, count);
    out.value[count] = 0;
    if (first) {
        out.routines.FirstPiece(Text(out.value), count, more ? 1 : 0);
    } else {
        out.routines.NextPiece(Text(out.value), count, more ? 1 : 0);
    }
}

void SendInlineLongText(const ValueOutput &out, const uint8_t *bytes) {
    const uint8_t *text = bytes + layout::kInlineTextOffset;
    int count = 0;
    while (count < kInlineTextMax && text[count] != 0) {
        out.value[count] = text[count];
        ++count;
    }
    out.value[count] = 0;
    out.routines.FirstPiece(Text(out.value), count, 0);
}

// Passes `length` bytes of a long text from the stream in pieces of at most
// kTextPieceSize. No NUL follows a piece. Every byte of the text is passed,
// except a control character that ends the last piece, which is dropped as
// it always was; see docs/compatibility.md, "Control byte at the end of a
// long text".
void SendLongTextPieces(const ValueOutput &out, RfxStream *stream, int16_t length) {
    RfxState &state = out.state;
    int left = length;
    bool first = true;
    while (left > 0) {
        const int size = std::min(left, kTextPieceSize);
        left -= size;
        const bool more = left > 0;
        if (more) state.textLeft = static_cast<int16_t>(left);
        ReadBytes(stream, out.value, size);
        const bool endsInControl = out.value[size - 1] < layout::kFirstPrintable;
        const int count = !more && endsInControl ? size - 1 : size;
        if (first) {
            out.routines.FirstPiece(Text(out.value), count, more ? 1 : 0);
        } else {
            out.routines.NextPiece(Text(out.value), count, more ? 1 : 0);
        }
        first = false;
    }
}

// A long text in a block of its own, looked for from 512 x its number. A
// block that cannot be found still gives the field one (empty) value
// (docs/compatibility.md, "Smaller points").
void SendBlockLongText(const ValueOutput &out, int16_t blockNumber) {
    RfxState &state = out.state;
    state.walkStart = int32_t{blockNumber} * layout::kLongTextNumberUnit;
    if (RfxFindBlock(blockNumber, &state) == -1) {
        SendEmptyPiece(out);
        return;
    }
    RfxStream *stream = state.stream;
    for (int i = 0; i < kLongTextLengthSkip; ++i) RfxGetByte(stream);
    const int16_t length = static_cast<int16_t>(RfxGetWord(stream));
    if (length <= 0) {
        SendEmptyPiece(out);
        return;
    }
    SendLongTextPieces(out, stream, length);
}

}  // namespace

void SendTextAfterLength(ValueOutput out, RfxStream *stream, int length) {
    if (length <= 0) {
        out.value[0] = 0;
        SendEmptyPiece(out);
        return;
    }
    const int first = std::min(length, kTextPieceSize);
    SendTerminatedPiece(out, stream, first, true, length > first);
    if (length > first) SendTerminatedPiece(out, stream, length - first, false, false);
}

void SendEmptyText(ValueOutput out) { SendEmptyPiece(out); }

void SendLongText(ValueOutput out, const uint8_t *bytes) {
    const int16_t descriptor = static_cast<int16_t>(WordAt(bytes));
    if (descriptor == layout::kInlineLongText) {
        SendInlineLongText(out, bytes);
    } else {
        SendBlockLongText(out, descriptor);
    }
}

}  // namespace zazid
