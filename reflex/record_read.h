// Reading one stored record: hands over its field values, one per field in
// field order, then closes the record with a break whose result it returns.
// Inline, so that the record loop reads its records without a call each and
// with what it took from the state once per loop in registers.
//
// Records lie in slots of recordLen bytes laid from the end of their data
// block towards its start; the read of a slot starts 8 bytes into it. The
// record is read into recordBuf; a record longer than recordBuf is read in
// windows of at most recordBuf's size, a new window starting at the first
// field that would cross the end of the last one, so every field is decoded
// from the bytes a large enough buffer would hold.
#pragma once

#include <algorithm>
#include <cstdint>

#include "format/layout.h"
#include "input/stream.h"
#include "reflex/block_chain.h"
#include "reflex/decoder_output.h"
#include "reflex/index_cursor.h"
#include "reflex/record_pos.h"
#include "reflex/state.h"
#include "reflex/value_encodings.h"

namespace zazid {

// The counts a record read takes from the state, clamped to its tables:
// UsableEntryCount and UsableFieldCount. Only the filter's own operations
// change them, so the record loop takes them once.
struct RecordCounts {
    int entries;
    int fields;
};

inline RecordCounts CountsOf(const RfxState &state) {
    return {UsableEntryCount(state), UsableFieldCount(state)};
}

namespace record_read {

// Reads the bytes of the record from record byte `from` into recordBuf, as
// many as it holds, and returns how many that is. The read starts at file
// position readStart; a byte read at the end of the data is kept as 0xFF.
[[gnu::always_inline]] inline int LoadWindow(RfxState &state, int64_t readStart, int from) {
    const int count = std::clamp(state.recordLen - from, 0, kRecordBufSize);
    RfxStream *stream = state.stream;
    const int64_t position = readStart + from;
    if (SeekInWindow(stream, position)) {
        ReadBytesUntilEnd(stream, state.recordBuf, count);
    } else if (count > 0) {
        const int first = GetByteOutsideWindow(stream, position);
        ReadBytesAfterFirst(stream, first, state.recordBuf, count);
    } else {
        SeekTo(stream, position);
    }
    return count;
}

// LoadWindow for a window after the first: out of line, as only records
// longer than recordBuf need one.
[[gnu::noinline]] inline int LoadLaterWindow(RfxState &state, int64_t readStart, int from) {
    return LoadWindow(state, readStart, from);
}

// The part of the current record held in recordBuf, and the field to be
// decoded next: record bytes [start, start + held) are held, and the next
// field begins at record byte start + next. The window's words stay in
// registers: nothing outside the record read sees them.
class RecordWindow {
public:
    // Reads the first window.
    RecordWindow(RfxState &state, int64_t readStart)
        : state_(state), readStart_(readStart), held_(LoadWindow(state, readStart, 0)) {}

    // The `width` bytes of the next field, reading a new window that begins
    // with them when they do not lie wholly in this one. Sets recPos to them
    // and steps on past them.
    const uint8_t *Next(int width) {
        if (next_ + width > held_) [[unlikely]] {
            start_ += next_;
            next_ = 0;
            held_ = LoadLaterWindow(state_, readStart_, start_);
        }
        state_.recPos = static_cast<uint16_t>(next_);
        const uint8_t *bytes = state_.recordBuf + next_;
        next_ += width;
        return bytes;
    }

private:
    RfxState &state_;
    int64_t readStart_;
    int start_ = 0;
    int next_ = 0;
    int held_;
};

// File position of the record's slot in its data block.
inline int64_t SlotPosition(const RfxState &state) {
    const RfxIndexEntry &entry = state.index[state.curBlock];
    return int64_t{entry.pos} + int64_t{entry.spanKB} * layout::kPageSize -
           int64_t{state.recordLen} * state.recInBlock;
}

// Passes no value: the null a type without a stored value gives, and the
// one of a type the filter does not know.
inline void SendNoValue(const ValueOutput &out, const uint8_t * /*bytes*/) {
    out.routines.Field(nullptr);
}

// A long text, through the encoder that is not inline.
inline void SendLongTextField(const ValueOutput &out, const uint8_t *bytes) {
    SendLongText(out, bytes);
}

using Encoder = void (*)(const ValueOutput &, const uint8_t *);

// Passes the value of the next field, of kWidth bytes, through kSend.
template <int kWidth, Encoder kSend>
[[gnu::always_inline]] inline void SendWith(const ValueOutput &out, RecordWindow &window) {
    kSend(out, window.Next(kWidth));
}

template <uint8_t kType>
constexpr int kWidthOf = layout::StoredWidth(kType);
constexpr int kUnknownTypeWidth = layout::StoredWidth(UINT8_MAX);

// Passes the value of the next field, of type `type`: one switch both picks
// the encoder and the width to step on by.
[[gnu::always_inline]] inline void SendField(const ValueOutput &out, RecordWindow &window,
                                             uint8_t type) {
    using namespace fixed_values;
    using layout::kTypeDate, layout::kTypeInteger, layout::kTypeLongText, layout::kTypeNone,
        layout::kTypeNumber, layout::kTypeText;
    switch (type) {
    case kTypeNumber: return SendWith<kWidthOf<kTypeNumber>, SendNumber>(out, window);
    case kTypeDate: return SendWith<kWidthOf<kTypeDate>, SendDate>(out, window);
    case kTypeInteger: return SendWith<kWidthOf<kTypeInteger>, SendInteger>(out, window);
    case kTypeText: return SendWith<kWidthOf<kTypeText>, SendText>(out, window);
    case kTypeLongText: return SendWith<kWidthOf<kTypeLongText>, SendLongTextField>(out, window);
    case kTypeNone: return SendWith<kWidthOf<kTypeNone>, SendNoValue>(out, window);
    default: return SendWith<kUnknownTypeWidth, SendNoValue>(out, window);
    }
}

[[gnu::always_inline]] inline void SendRecordValues(RfxState &state, int fields,
                                                    const RecordRoutines &routines,
                                                    int64_t readStart) {
    uint8_t value[kValueBufferSize] = {};
    const ValueOutput out{routines, state, value};
    RecordWindow window(state, readStart);
    for (int j = 0; j < fields; ++j) SendField(out, window, state.fields[j].type);
}

// After the last record of an entry the position moves on to the next entry
// that holds records, or to the entry just past the last, and the stream to
// that entry's block.
[[gnu::always_inline]] inline void AdvancePastRecord(RfxState &state, int entries) {
    if (StepOverUsedEntries(state, entries)) {
        const int32_t pos = IsPastLastEntry(state, entries) ? state.index[entries].pos
                                                            : state.index[state.curBlock].pos;
        SeekTo(state.stream, pos);
    }
    state.nextPos = RecordPosOfStored(state.curBlock, state.recInBlock);
}

}  // namespace record_read

// Reads record `record` (from 1) of index entry `entry`, which must be a
// stored record (IsStoredRecord holds for it), with counts taken from the
// state (CountsOf).
[[gnu::always_inline]] inline int32_t ReadStoredRecordWith(RfxState &state,
                                                           const RecordCounts &counts,
                                                           int16_t entry, int16_t record,
                                                           uint32_t position,
                                                           const RecordRoutines &out) {
    using namespace record_read;
    state.curBlock = entry;
    state.recInBlock = record;

    const int64_t slot = SlotPosition(state);
    // The record is read all the same; see docs/compatibility.md, "Abort".
    if (slot < 0) out.Abort(SO_ABORT_BAD_RECORD);
    SendRecordValues(state, counts.fields, out, slot + layout::kRecordPrefix);

    AdvancePastRecord(state, counts.entries);
    const int32_t result = out.Break(SO_BREAK_RECORD, position);
    state.stopFlag = static_cast<int16_t>(result);
    return result;
}

}  // namespace zazid
