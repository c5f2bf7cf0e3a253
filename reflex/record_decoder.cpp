// Reading one record: hands over its field values, one per field in field
// order, then closes the record with a break whose result it returns.
//
// Records lie in slots of recordLen bytes laid from the end of their data
// block towards its start; the read of a slot starts 8 bytes into it. The
// record is read into recordBuf; a record longer than recordBuf is read in
// windows of at most recordBuf's size, a new window starting at the first
// field that would cross the end of the last one, so every field is decoded
// from the bytes a large enough buffer would hold.

#include <algorithm>
#include <cstdint>

#include "input/stream.h"
#include "reflex/block_chain.h"
#include "format/layout.h"
#include "reflex/operations.h"
#include "reflex/index_cursor.h"
#include "reflex/record_pos.h"
#include "reflex/value_encodings.h"

namespace zazid {
namespace {

// The part of the current record held in recordBuf: record bytes
// [start, end), counted from the start of the read.
class RecordWindow {
public:
    RecordWindow(RfxState &state, int64_t readStart) : state_(state), readStart_(readStart) {}

    // Reads the window that begins at record byte `from`.
    void Load(int from) {
        const int count = std::clamp(state_.recordLen - from, 0, kRecordBufSize);
        RfxStream *stream = state_.stream;
        SeekTo(stream, readStart_ + from);
        // A byte read at the end of the data is kept as 0xFF.
        ReadBytesUntilEnd(stream, state_.recordBuf, count);
        start_ = from;
        end_ = from + count;
    }

    // The `width` bytes of the field at record byte `at`, reading a new
    // window when they do not lie wholly in this one. Sets recPos to them.
    const uint8_t *Field(int at, int width) {
        if (at + width > end_) Load(at);
        state_.recPos = static_cast<uint16_t>(at - start_);
        return state_.recordBuf + state_.recPos;
    }

private:
    RfxState &state_;
    int64_t readStart_;
    int start_ = 0;
    int end_ = 0;
};

// File position of the record's slot in its data block.
int64_t SlotPosition(const RfxState &state) {
    const RfxIndexEntry &entry = state.index[state.curBlock];
    return int64_t{entry.pos} + int64_t{entry.spanKB} * layout::kPageSize -
           int64_t{state.recordLen} * state.recInBlock;
}

// Passes no value: the null a type without a stored value gives, and the
// one of a type the filter does not know.
void SendNoValue(const ValueOutput &out, const uint8_t * /*bytes*/) { out.routines.Field(nullptr); }

// A long text, through the encoder that is not inline.
void SendLongTextField(const ValueOutput &out, const uint8_t *bytes) { SendLongText(out, bytes); }

using Encoder = void (*)(const ValueOutput &, const uint8_t *);

// Passes the value of the field of kWidth bytes at record byte `at` through
// kSend and returns that width.
template <int kWidth, Encoder kSend>
int SendWith(const ValueOutput &out, RecordWindow &window, int at) {
    kSend(out, window.Field(at, kWidth));
    return kWidth;
}

template <uint8_t kType>
constexpr int kWidthOf = layout::StoredWidth(kType);
constexpr int kUnknownTypeWidth = layout::StoredWidth(UINT8_MAX);

// Passes the value of a field of type `type` at record byte `at` and returns
// the field's stored width: one switch both picks the encoder and steps on.
int SendField(const ValueOutput &out, RecordWindow &window, uint8_t type, int at) {
    using namespace fixed_values;
    using layout::kTypeDate, layout::kTypeInteger, layout::kTypeLongText, layout::kTypeNone,
        layout::kTypeNumber, layout::kTypeText;
    switch (type) {
    case kTypeNumber: return SendWith<kWidthOf<kTypeNumber>, SendNumber>(out, window, at);
    case kTypeDate: return SendWith<kWidthOf<kTypeDate>, SendDate>(out, window, at);
    case kTypeInteger: return SendWith<kWidthOf<kTypeInteger>, SendInteger>(out, window, at);
    case kTypeText: return SendWith<kWidthOf<kTypeText>, SendText>(out, window, at);
    case kTypeLongText: return SendWith<kWidthOf<kTypeLongText>, SendLongTextField>(out, window, at);
    case kTypeNone: return SendWith<kWidthOf<kTypeNone>, SendNoValue>(out, window, at);
    default: return SendWith<kUnknownTypeWidth, SendNoValue>(out, window, at);
    }
}

[[gnu::always_inline]] inline void SendRecordValues(RfxState &state, const DecoderOutput &routines,
                                                    int64_t readStart) {
    uint8_t value[kValueBufferSize] = {};
    const ValueOutput out{routines, state, value};
    const int fields = UsableFieldCount(state);
    RecordWindow window(state, readStart);
    window.Load(0);
    int at = 0;
    for (int j = 0; j < fields; ++j) at += SendField(out, window, state.fields[j].type, at);
}

// After the last record of an entry the position moves on to the next entry
// that holds records, or to the entry just past the last, and the stream to
// that entry's block.
void AdvancePastRecord(RfxState &state) {
    if (StepOverUsedEntries(state)) {
        const int32_t pos = IsPastLastEntry(state) ? state.index[UsableEntryCount(state)].pos
                                                   : state.index[state.curBlock].pos;
        SeekTo(state.stream, pos);
    }
    state.nextPos = RecordPosOfStored(state.curBlock, state.recInBlock);
}

}  // namespace

int32_t ReadRecord(RfxState &state, uint32_t position, const DecoderOutput &out) {
    const int16_t entry = state.inRead != 0 ? state.curBlock : EntryOfPos(position);
    const int16_t record = state.inRead != 0 ? state.recInBlock : RecordOfPos(position);
    return ReadRecordAt(state, entry, record, position, out);
}

int32_t ReadRecordAt(RfxState &state, int16_t entry, int16_t record, uint32_t position,
                     const DecoderOutput &out) {
    if (!IsStoredRecord(state, entry, record)) {
        // Refused without a break; see docs/compatibility.md, "Abort".
        out.Abort(SO_ABORT_BAD_RECORD);
        return 0;
    }
    return ReadStoredRecord(state, entry, record, position, out);
}

int32_t ReadStoredRecord(RfxState &state, int16_t entry, int16_t record, uint32_t position,
                         const DecoderOutput &out) {
    state.curBlock = entry;
    state.recInBlock = record;

    const int64_t slot = SlotPosition(state);
    // The record is read all the same; see docs/compatibility.md, "Abort".
    if (slot < 0) out.Abort(SO_ABORT_BAD_RECORD);
    SendRecordValues(state, out, slot + layout::kRecordPrefix);

    AdvancePastRecord(state);
    const int32_t result = out.Break(SO_BREAK_RECORD, position);
    state.stopFlag = static_cast<int16_t>(result);
    return result;
}

}  // namespace zazid
