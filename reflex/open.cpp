// Opening a database: reads what stays fixed for a database file into the
// per-file state: where the field-definition block lies, the type and
// display bytes of every field, the record length, the widths the attribute
// block overrides, and the chain of data blocks that hold the records.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "input/stream.h"
#include "format/layout.h"
#include "format/table_walks.h"
#include "reflex/block_chain.h"
#include "reflex/operations.h"
#include "reflex/state.h"
#include "reflex/stream_source.h"

namespace zazid {
namespace {

using layout::kWordWidth;

// Where the reads of the attribute block begin: the block lookup leaves the
// stream just after the block header.
constexpr int64_t kFirstAttributeFromHeaderEnd =
    layout::kFirstAttributeOffset - layout::kBlockHeaderSize;
constexpr int64_t kAttributeBoundaryFromHeaderEnd = layout::kPageSize - layout::kBlockHeaderSize;
constexpr int16_t kWidthRecordMarker = static_cast<int16_t>(layout::kWidthRecordMarker);
constexpr int16_t kEndOfAttributesMarker = static_cast<int16_t>(layout::kEndOfAttributesMarker);

inline void SkipBytes(RfxStream *stream, int count) {
    for (int i = 0; i < count; ++i) RfxGetByte(stream);
}

inline int16_t ReadSignedWord(RfxStream *stream) {
    return static_cast<int16_t>(RfxGetWord(stream));
}

int64_t FileSize(RfxStream *stream) {
    RfxBufSeek(stream, 0, HOST_FILE_SEEK_END);
    return RfxStreamPosition(stream);
}

struct HeaderNumbers {
    int16_t firstDataBlock;
    int16_t fieldBlock;
};

HeaderNumbers ReadHeader(RfxState &state) {
    RfxStream *stream = state.stream;
    HeaderNumbers header{};
    SeekTo(stream, layout::kHeaderFirstDataBlock);
    header.firstDataBlock = ReadSignedWord(stream);
    SeekTo(stream, layout::kHeaderFieldBlock);
    header.fieldBlock = ReadSignedWord(stream);
    SkipBytes(stream, layout::kHeaderAttrBlock - layout::kHeaderFieldBlock - kWordWidth);
    state.attrBlockId = static_cast<uint16_t>(RfxGetWord(stream));
    return header;
}

// Reads the field count; false when there are more fields than the state's
// table holds. The count is compared as an unsigned number (see
// docs/compatibility.md, "Smaller points").
bool ReadFieldCount(RfxState &state) {
    SeekTo(state.stream, int64_t{state.namesPos} + layout::kFieldCountOffset);
    state.fieldCount = ReadSignedWord(state.stream);
    return static_cast<uint16_t>(state.fieldCount) <= layout::kMaxFields;
}

// Reads the type and display bytes of every field and sums recordLen.
void ReadFieldTable(RfxState &state) {
    RfxStream *stream = state.stream;
    StreamSource source{stream};
    int recordLen = layout::kRecordPrefix;
    const int count = std::min<int>(state.fieldCount, layout::kMaxFields);
    const int64_t boundary = format::WalkFieldTable(
        source, int64_t{state.namesPos}, count, [&](int i, int64_t typeByte) {
            RfxField &field = state.fields[i];
            SeekTo(stream, typeByte);
            field.type = static_cast<uint8_t>(RfxGetByte(stream));
            recordLen += layout::StoredWidth(field.type);
            SkipBytes(stream, layout::kEntryFormatAfterType - 1);
            field.format = static_cast<uint8_t>(RfxGetByte(stream));
            field.flags = static_cast<uint8_t>(RfxGetByte(stream));
            field.width = static_cast<int16_t>(RfxGetByte(stream));
            field.align = static_cast<uint8_t>(RfxGetByte(stream));
        });
    state.recordLen = static_cast<int16_t>(recordLen);
    state.blockLimit = static_cast<int32_t>(boundary);
}

// Applies the width records of the attribute block, at which the stream
// stands just after the block number. The search for the first width record
// steps over other records by their length and ends at the end marker, at a
// record whose length would not move it on, or at the end of the file.
void ReadWidthOverrides(RfxState &state, int64_t fileSize) {
    RfxStream *stream = state.stream;
    const int64_t afterNumber = RfxStreamPosition(stream);
    int64_t record = afterNumber + kFirstAttributeFromHeaderEnd;
    int64_t boundary = afterNumber + kAttributeBoundaryFromHeaderEnd;
    int16_t marker = 0;
    int16_t length = 0;
    for (;;) {
        record += length;
        ApplyPositionTest(record, boundary);
        SeekTo(stream, record);
        marker = ReadSignedWord(stream);
        length = ReadSignedWord(stream);
        const bool stepsOver = marker != kWidthRecordMarker && marker != kEndOfAttributesMarker;
        if (!stepsOver || length <= 0 || record >= fileSize) break;
    }
    while (marker == kWidthRecordMarker) {
        SeekTo(stream, record + layout::kWidthFieldOffset);
        const int fieldNumber = RfxGetByte(stream);
        SeekTo(stream, record + layout::kWidthValueOffset);
        const int width = RfxGetByte(stream);
        if (fieldNumber >= 0 && fieldNumber < state.fieldCount &&
            fieldNumber < layout::kMaxFields) {
            state.fields[fieldNumber].width = static_cast<int16_t>(width);
        }
        record = ApplyRecordFitTest(record, boundary);
        SeekTo(stream, record);
        marker = ReadSignedWord(stream);
        ReadSignedWord(stream);  // the length word of a width record is not used
    }
}

// Reads the chain of data blocks into `index`, counting them in curBlock.
// False when the chain does not fit the index (100 blocks or more, a circle,
// or a chain that runs off the end of the file) or a data block cannot be
// sized.
bool ReadDataChain(RfxState &state, int16_t firstDataBlock) {
    RfxStream *stream = state.stream;
    StreamSource source{stream};
    std::optional<int64_t> lastSized;
    const auto readEntry = [&](uint16_t, const format::BlockWalk &walk) -> std::optional<uint16_t> {
        state.walkStart = layout::kChainStart;
        KeepWalkInState(walk, lastSized, &state);
        lastSized.reset();
        if (walk.end == WalkEnd::SizeTooLarge) return std::nullopt;
        RfxIndexEntry &entry = state.index[state.curBlock];
        entry.pos = state.blockPos;
        SeekTo(stream, state.blockPos);
        SkipBytes(stream, layout::kBlockExponentOffset);
        const int32_t size = layout::BlockSizeForExponent(RfxGetByte(stream));
        if (size == 0) return std::nullopt;
        entry.spanKB = static_cast<int16_t>(size / layout::kPageSize);
        SkipBytes(stream, layout::kBlockRecCountOffset - layout::kBlockNumberOffset);
        entry.recCount = ReadSignedWord(stream);
        const uint16_t next = source.wordAt(format::NextBlockNumberAt(state.blockPos));
        state.curBlock = static_cast<int16_t>(state.curBlock + 1);
        if (state.curBlock > layout::kMaxDataBlocks) return std::nullopt;
        return next;
    };
    return format::WalkDataChain(source, static_cast<uint16_t>(firstDataBlock), readEntry,
                                 [&](int64_t stepped) { lastSized = stepped; });
}

}  // namespace

bool OpenDatabase(RfxState &state, RfxStream *stream) {
    std::memset(&state, 0, sizeof state);
    if (stream == nullptr) return false;
    state.stream = stream;

    const int64_t fileSize = FileSize(stream);
    const HeaderNumbers header = ReadHeader(state);

    state.walkStart = layout::kChainStart;
    RfxFindBlock(header.fieldBlock, &state);
    state.namesPos = state.blockPos;
    RfxGetWord(stream);  // the word after the block number is not used
    if (!ReadFieldCount(state)) return false;
    ReadFieldTable(state);

    state.walkStart = layout::kChainStart;
    if (RfxFindBlock(static_cast<int16_t>(state.attrBlockId), &state) != -1) {
        ReadWidthOverrides(state, fileSize);
    }

    if (!ReadDataChain(state, header.firstDataBlock)) return false;
    state.indexCount = state.curBlock;
    state.curBlock = 0;
    state.recInBlock = 0;
    state.nextPos = 0;
    SeekTo(stream, state.index[0].pos);
    return true;
}

}  // namespace zazid
