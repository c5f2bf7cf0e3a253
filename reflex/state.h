// The per-file state: what the open learns from a database file and what the
// section and record operations read and advance. It is the first part of the
// instance record, of a fixed layout (docs/compatibility.md, "Fixed structure
// layouts").
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/stream.h"
#include "format/layout.h"

extern "C" {

// One data block of the file, in chain order.
struct RfxIndexEntry {
    int32_t pos;       // file position of the block
    int16_t recCount;  // records stored in the block
    int16_t spanKB;    // block size in KB: 2^exponent, kept in 16 bits
};

// One field, in the order of the field table.
struct RfxField {
    uint8_t type;    // value type code (0 = no stored value)
    int16_t width;   // display width
    uint8_t format;  // format character
    uint8_t align;   // alignment code
    uint8_t flags;   // format modifier
};

struct RfxState {
    int16_t recInBlock;   // record within the current entry, from 1; 0 = before the first
    int16_t curBlock;     // current index entry, from 0
    uint32_t nextPos;     // position reached after the last record (record | entry << 16)
    int16_t fieldCount;   // 0 to kMaxFields
    int32_t namesPos;     // file position of the field-definition block
    int32_t blockPos;     // block where the last block lookup stopped
    int32_t blockLimit;   // blockPos + that block's size; a page boundary during the open
    int32_t walkStart;    // where a block lookup begins its walk
    uint16_t recPos;      // read position in recordBuf
    int16_t stopFlag;     // low 16 bits of the last record break's result
    uint16_t attrBlockId; // block number of the field-attribute block
    int16_t inRead;       // non-zero while the record loop drives the decoder
    int16_t recordLen;    // bytes of one record: 8 + the stored widths of all fields
    RfxStream *stream;    // the stream every read goes through
    RfxIndexEntry index[zazid::layout::kIndexEntries];
    int16_t indexCount;   // data blocks in index, 1 to kMaxDataBlocks
    int16_t textLeft;     // bytes of a long text still to be passed
    RfxField fields[zazid::layout::kMaxFields];
    uint8_t reserved[16];
    uint8_t recordBuf[1028];
};

static_assert(sizeof(RfxIndexEntry) == 8);
static_assert(offsetof(RfxIndexEntry, pos) == 0);
static_assert(offsetof(RfxIndexEntry, recCount) == 4);
static_assert(offsetof(RfxIndexEntry, spanKB) == 6);

static_assert(sizeof(RfxField) == 8);
static_assert(offsetof(RfxField, type) == 0);
static_assert(offsetof(RfxField, width) == 2);
static_assert(offsetof(RfxField, format) == 4);
static_assert(offsetof(RfxField, align) == 5);
static_assert(offsetof(RfxField, flags) == 6);

static_assert(sizeof(RfxState) == 3896);
static_assert(sizeof(RfxState::index) == 100 * sizeof(RfxIndexEntry));
static_assert(sizeof(RfxState::fields) == 250 * sizeof(RfxField));
static_assert(offsetof(RfxState, recInBlock) == 0);
static_assert(offsetof(RfxState, curBlock) == 2);
static_assert(offsetof(RfxState, nextPos) == 4);
static_assert(offsetof(RfxState, fieldCount) == 8);
static_assert(offsetof(RfxState, namesPos) == 12);
static_assert(offsetof(RfxState, blockPos) == 16);
static_assert(offsetof(RfxState, blockLimit) == 20);
static_assert(offsetof(RfxState, walkStart) == 24);
static_assert(offsetof(RfxState, recPos) == 28);
static_assert(offsetof(RfxState, stopFlag) == 30);
static_assert(offsetof(RfxState, attrBlockId) == 32);
static_assert(offsetof(RfxState, inRead) == 34);
static_assert(offsetof(RfxState, recordLen) == 36);
static_assert(offsetof(RfxState, stream) == 40);
static_assert(offsetof(RfxState, index) == 48);
static_assert(offsetof(RfxState, indexCount) == 848);
static_assert(offsetof(RfxState, textLeft) == 850);
static_assert(offsetof(RfxState, fields) == 852);
static_assert(offsetof(RfxState, reserved) == 2852);
static_assert(offsetof(RfxState, recordBuf) == 2868);

}  // extern "C"

namespace zazid {

// The record buffer; a longer record is read in windows of this size.
inline constexpr int kRecordBufSize = sizeof(RfxState::recordBuf);

}  // namespace zazid
