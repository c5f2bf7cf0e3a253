// VwStreamOpen: reads what stays fixed for a database file into the per-file
// state: where the field-definition block lies, the type and display bytes
// of every field, the record length, the widths the attribute block
// overrides, and the chain of data blocks that hold the records.

#include <cstdint>
#include <cstring>

#include "filter/proc.h"
#include "input/stream.h"
#include "reflex/block_chain.h"
#include "reflex/exported.h"
#include "reflex/field_types.h"
#include "reflex/state.h"
#include "zazid/filter.h"

namespace zazid {
namespace {

constexpr int16_t kSeekFromEnd = 2;

// File header.
constexpr uint32_t kHeaderFirstDataBlock = 14;
constexpr uint32_t kHeaderFieldBlock = 26;  // the attribute block's number follows 2 bytes on

// Field-definition block and its entries.
constexpr int32_t kFieldCountOffset = 13;
constexpr int32_t kFirstFieldEntryOffset = 19;
constexpr int64_t kTypeByteAfterName = 7;  // the type byte stands at entry + name length + 7
constexpr int kBytesBetweenTypeAndFormat = 4;

// Attribute block: records start 12 bytes after the block number, the first
// page boundary lies 1020 bytes after it.
constexpr int64_t kFirstAttributeFromBlockNumber = 12;
constexpr int64_t kAttributeBoundaryFromBlockNumber = 1020;
constexpr int16_t kWidthRecordMarker = 770;
constexpr int16_t kEndOfAttributesMarker = 0;
constexpr int64_t kWidthRecordFieldOffset = 4;
constexpr int64_t kWidthRecordWidthOffset = 8;

// Data block.
constexpr int64_t kNextDataBlockOffset = 14;
constexpr int16_t kEndOfChain = 0;

// The host's file record.
constexpr uint64_t kFileRecordFormat = 0x000101000000007AULL;
constexpr size_t kFileRecordNameOffset = 24;

inline void SkipBytes(RfxStream *stream, int count) {
    for (int i = 0; i < count; ++i) RfxGetByte(stream);
}

inline int16_t ReadSignedWord(RfxStream *stream) {
    return static_cast<int16_t>(RfxGetWord(stream));
}

void FillFileRecord(void *fileRecord) {
    if (fileRecord == nullptr) return;
    auto *bytes = static_cast<uint8_t *>(fileRecord);
    const uint64_t format = kFileRecordFormat;
    std::memcpy(bytes, &format, sizeof format);
    std::memcpy(bytes + kFileRecordNameOffset, VwRfxId.displayName, sizeof VwRfxId.displayName);
}

int64_t FileSize(RfxStream *stream) {
    RfxBufSeek(stream, 0, kSeekFromEnd);
    return RfxStreamPosition(stream);
}

struct HeaderNumbers {
    int16_t firstDataBlock;
    int16_t fieldBlock;
};

HeaderNumbers ReadHeader(RfxState &state) {
    RfxStream *stream = state.stream;
    HeaderNumbers header{};
    SeekTo(stream, kHeaderFirstDataBlock);
    header.firstDataBlock = ReadSignedWord(stream);
    SeekTo(stream, kHeaderFieldBlock);
    header.fieldBlock = ReadSignedWord(stream);
    SkipBytes(stream, 2);
    state.attrBlockId = static_cast<uint16_t>(RfxGetWord(stream));
    return header;
}

// Reads the field count; false when the field table exceeds `fields`.
bool ReadFieldCount(RfxState &state) {
    SeekTo(state.stream, int64_t{state.namesPos} + kFieldCountOffset);
    state.fieldCount = ReadSignedWord(state.stream);
    return static_cast<uint16_t>(state.fieldCount) <= kMaxFields;
}

// Reads the type and display bytes of every field and sums recordLen. The
// first page boundary lies one page after the block's start, where the name
// walk of the section puts it too, so both meet the same entries in blocks
// of any size.
void ReadFieldTable(RfxState &state) {
    RfxStream *stream = state.stream;
    int64_t entry = int64_t{state.namesPos} + kFirstFieldEntryOffset;
    int64_t boundary = int64_t{state.namesPos} + kPageSize;
    int recordLen = kRecordPrefix;
    for (int i = 0; i < state.fieldCount && i < kMaxFields; ++i) {
        SeekTo(stream, entry);
        const int16_t entryLength = ReadSignedWord(stream);
        SkipBytes(stream, 1);
        const int16_t nameLength = ReadSignedWord(stream);
        // A name length of 0 or less is an empty name that takes no bytes.
        int64_t typeByte = entry + (nameLength > 0 ? nameLength : 0) + kTypeByteAfterName;
        if (ApplyPositionTest(typeByte, boundary)) entry += kPageSkip;

        RfxField &field = state.fields[i];
        SeekTo(stream, typeByte);
        field.type = static_cast<uint8_t>(RfxGetByte(stream));
        recordLen += StoredWidth(field.type);
        SkipBytes(stream, kBytesBetweenTypeAndFormat);
        field.format = static_cast<uint8_t>(RfxGetByte(stream));
        field.flags = static_cast<uint8_t>(RfxGetByte(stream));
        field.width = static_cast<int16_t>(RfxGetByte(stream));
        field.align = static_cast<uint8_t>(RfxGetByte(stream));

        entry += entryLength;
        ApplyPositionTest(entry, boundary);
    }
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
    int64_t record = afterNumber + kFirstAttributeFromBlockNumber;
    int64_t boundary = afterNumber + kAttributeBoundaryFromBlockNumber;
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
        SeekTo(stream, record + kWidthRecordFieldOffset);
        const int fieldNumber = RfxGetByte(stream);
        SeekTo(stream, record + kWidthRecordWidthOffset);
        const int width = RfxGetByte(stream);
        if (fieldNumber >= 0 && fieldNumber < state.fieldCount && fieldNumber < kMaxFields) {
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
    int16_t wanted = firstDataBlock;
    do {
        state.walkStart = kChainStart;
        if (WalkToBlock(wanted, &state) == LookupEnd::SizeTooLarge) return false;
        RfxIndexEntry &entry = state.index[state.curBlock];
        entry.pos = state.blockPos;
        SeekTo(stream, state.blockPos);
        SkipBytes(stream, kBlockExponentOffset);
        const int32_t size = BlockSizeForExponent(RfxGetByte(stream));
        if (size == 0) return false;
        entry.spanKB = static_cast<int16_t>(size / kPageSize);
        SkipBytes(stream, kBlockRecCountOffset - kBlockNumberOffset);
        entry.recCount = ReadSignedWord(stream);
        SeekTo(stream, int64_t{state.blockPos} + kNextDataBlockOffset);
        wanted = ReadSignedWord(stream);
        state.curBlock = static_cast<int16_t>(state.curBlock + 1);
        if (state.curBlock > kMaxDataBlocks) return false;
    } while (wanted != kEndOfChain);
    return true;
}

}  // namespace
}  // namespace zazid

RFX_EXPORTED int32_t VwStreamOpen(RfxStream *stream, void * /*unused1*/, void * /*unused2*/,
                                  void *fileRecord, RfxProc *proc) {
    using namespace zazid;
    RfxState &state = proc->state;
    std::memset(&state, 0, sizeof state);
    FillFileRecord(fileRecord);
    if (stream == nullptr) return RFX_OPEN_TOO_LARGE;
    state.stream = stream;

    const int64_t fileSize = FileSize(stream);
    const HeaderNumbers header = ReadHeader(state);

    state.walkStart = kChainStart;
    RfxFindBlock(header.fieldBlock, &state);
    state.namesPos = state.blockPos;
    RfxGetWord(stream);  // the word after the block number is not used
    if (!ReadFieldCount(state)) return RFX_OPEN_TOO_LARGE;
    ReadFieldTable(state);

    state.walkStart = kChainStart;
    if (RfxFindBlock(static_cast<int16_t>(state.attrBlockId), &state) != -1) {
        ReadWidthOverrides(state, fileSize);
    }

    if (!ReadDataChain(state, header.firstDataBlock)) return RFX_OPEN_TOO_LARGE;
    state.indexCount = state.curBlock;
    state.curBlock = 0;
    state.recInBlock = 0;
    state.nextPos = 0;
    SeekTo(stream, state.index[0].pos);
    return RFX_OPEN_OK;
}
