// The layout of a Reflex 2.0 database file: every offset, size, code and
// limit of the format, in one place. The decoder reads by it; the host's own
// checks, the test database builder, the fuzzers and the benchmarks take
// their numbers from here too, so none of them can drift from the decoder.
//
// All integers in the file are little-endian. Offsets count from the start of
// the structure they belong to.
#pragma once

#include <cstdint>

#include "zazid/filter.h"
#include "zazid/output.h"

namespace zazid::layout {

// ---- File header --------------------------------------------------------

inline constexpr int kHeaderFirstDataBlock = 14;  // 16-bit number of the first data block
inline constexpr int kHeaderFieldBlock = 26;      // 16-bit number of the field-definition block
inline constexpr int kHeaderAttrBlock = 30;       // 16-bit number of the field-attribute block
// The header's size: the chain of blocks begins here, and every block lookup
// of the open walks from here.
inline constexpr int kChainStart = 2048;

// ---- Blocks -------------------------------------------------------------

// Block header: byte 0 is not read, then the size exponent, the block number
// and (in a data block) the record count.
inline constexpr int kBlockExponentOffset = 1;
inline constexpr int kBlockNumberOffset = 2;
inline constexpr int kBlockRecCountOffset = 4;
inline constexpr int kBlockHeaderSize = 4;

// A block is kPageSize x 2^exponent bytes; an exponent of 0 gives one page.
inline constexpr int kPageSize = 1024;
// The largest exponent the filter reads: 16 MB blocks. From 15 on a 16-bit
// size no longer holds the block, so the filter refuses such a block (a walk
// stops at it, a data block of that size fails the open); a host that checks
// a file must refuse the same exponents (docs/compatibility.md).
inline constexpr int kMaxSizeExponent = 14;
inline constexpr int kFirstRefusedExponent = kMaxSizeExponent + 1;

// Block size in bytes for a size exponent as read (-1 at the end of the
// data), or 0 for an exponent the filter refuses.
constexpr int32_t BlockSizeForExponent(int exponent) {
    if (exponent <= 0) return kPageSize;
    if (exponent >= kFirstRefusedExponent) return 0;
    return kPageSize << exponent;
}

// The block number read wholly past the end of the data (a word read there
// gives 0xFEFF); a walk ends at it.
inline constexpr uint16_t kBlockNumberPastEnd = 0xFEFF;
// A block carrying this number ends a lookup as not found; a header naming
// it as the attribute block says there is none.
inline constexpr uint16_t kBlockNumberNone = 0xFFFF;

// A long-text block numbered n is looked for from n x kLongTextNumberUnit.
inline constexpr int kLongTextNumberUnit = 512;

// ---- Page rule ----------------------------------------------------------

// Structures longer than one page continue across the pages of their block;
// bytes right after each page boundary are not part of them.
inline constexpr int kPageSkip = 6;        // skipped by the position and byte tests
inline constexpr int kRecordFitSkip = 16;  // skipped by the record-fit test

// ---- Field-definition block ---------------------------------------------

inline constexpr int kFieldCountOffset = 13;       // 16-bit field count
inline constexpr int kFirstFieldEntryOffset = 19;  // the first field entry

// Field entry: its length (to the next entry, skipped bytes not counted),
// one unread byte, the name length and the name; behind the name two unread
// bytes, the type byte, four unread bytes, then format, flags, width and
// alignment, one byte each.
inline constexpr int kEntryLengthOffset = 0;
inline constexpr int kEntryNameLengthOffset = 3;
inline constexpr int kEntryNameOffset = 5;
inline constexpr int kEntryTypeAfterName = 7;      // type byte at entry + name length + 7
inline constexpr int kEntryFormatAfterType = 5;    // format byte 5 bytes after the type byte
inline constexpr int kEntryFlagsAfterType = kEntryFormatAfterType + 1;
inline constexpr int kEntryWidthAfterType = kEntryFormatAfterType + 2;
inline constexpr int kEntryAlignAfterType = kEntryFormatAfterType + 3;
inline constexpr int kEntryFixedBytes = kEntryTypeAfterName + kEntryAlignAfterType + 1;  // 16
// Entry lengths, name lengths and names count in signed 16 bits.
inline constexpr int kMaxEntryLength = INT16_MAX;

// ---- Field-attribute block ----------------------------------------------

inline constexpr int kFirstAttributeOffset = 16;  // the first attribute record

// Attribute record: a marker and a length (to the next record, used only to
// step over records that are not width records); a width record also holds
// a field number and the field's width.
inline constexpr int kAttrMarkerOffset = 0;
inline constexpr int kAttrLengthOffset = 2;
inline constexpr int kWidthFieldOffset = 4;
inline constexpr int kWidthValueOffset = 8;
// Width records follow one another this many bytes apart (record-fit test).
inline constexpr int kAttributeRecordSize = 10;
inline constexpr uint16_t kWidthRecordMarker = 770;
inline constexpr uint16_t kEndOfAttributesMarker = 0;

// ---- Data blocks --------------------------------------------------------

inline constexpr int kDataNextBlockOffset = 14;  // 16-bit number of the next data block
inline constexpr int kDataBlockHeaderSize = 16;  // the block's fixed bytes
inline constexpr uint16_t kEndOfChain = 0;       // a next-block number of 0 ends the chain
// Records a block counts, and offsets of its type-1 texts, are signed 16-bit.
inline constexpr int kMaxRecordCount = INT16_MAX;
inline constexpr int kMaxTextOffset = INT16_MAX;

// ---- Records ------------------------------------------------------------

// Record r (from 1) fills the recordLen bytes that begin r x recordLen bytes
// before its block's end. A slot's first bytes are not decoded; the values
// follow, one per field in field order.
inline constexpr int kRecordPrefix = 8;

// Value type codes.
enum ValueType : uint8_t {
    kTypeNone = 0,       // no stored value
    kTypeText = 1,       // offset of a counted text in the record's block
    kTypeNumber = 2,     // IEEE 754 double
    kTypeDate = 3,       // day number, day 1 = 1 January 1900
    kTypeInteger = 18,   // signed 16-bit
    kTypeLongText = 33,  // inline text, or the number of a block holding it
};

inline constexpr int kNumberWidth = 8;
inline constexpr int kLongTextWidth = 14;
inline constexpr int kWordWidth = 2;

// Bytes a field of this type takes in a record. Every type the filter does
// not know takes a word, which is stepped over (docs/compatibility.md).
constexpr int StoredWidth(uint8_t type) {
    switch (type) {
    case kTypeNone: return 0;
    case kTypeNumber: return kNumberWidth;
    case kTypeLongText: return kLongTextWidth;
    default: return kWordWidth;
    }
}

// Null patterns. A number is null when its sign is clear and every exponent
// bit is set (bytes 6 and 7 read F0-FF 7F): +infinity and the positive NaNs.
inline constexpr int kNumberExponentByte = 6;
inline constexpr int kNumberHighByte = 7;
inline constexpr uint8_t kNullExponentBits = 0xF0;
inline constexpr uint8_t kNullHighByte = 0x7F;

constexpr bool IsNullNumber(const uint8_t *bytes) {
    return (bytes[kNumberExponentByte] & kNullExponentBits) == kNullExponentBits &&
           bytes[kNumberHighByte] == kNullHighByte;
}

inline constexpr uint16_t kNullDate = 0;
inline constexpr int16_t kNullInteger = INT16_MIN;

// Type-1 text: a stored offset of 0 or 1 is an empty text; any other is
// added, as a signed number, to its block's position, where a length byte
// and that many bytes stand.
inline constexpr uint16_t kLastEmptyTextOffset = 1;
inline constexpr int kMaxShortText = UINT8_MAX;

// Long-text descriptor: a first word of 1 marks an inline text of up to 11
// characters from byte 3 (a NUL ends a shorter one); any other word is the
// number of the block that holds the text.
inline constexpr int16_t kInlineLongText = 1;
inline constexpr int kInlineTextOffset = 3;
inline constexpr int kInlineTextMax = kLongTextWidth - kInlineTextOffset;

// Long-text block: the text's length (signed 16-bit), then its bytes.
inline constexpr int kLongTextLengthOffset = 6;
inline constexpr int kLongTextBytesOffset = 8;
inline constexpr int kMaxLongText = INT16_MAX;
// The last piece of a long text held in a block loses its final byte when
// that byte is below this (a control character); see docs/compatibility.md.
inline constexpr uint8_t kFirstPrintable = 0x20;

// ---- What the filter's tables hold --------------------------------------

inline constexpr int kTextPieceSize = SO_TEXT_PIECE_BYTES;  // texts reach the host in pieces
inline constexpr int kMaxFields = RFX_MAX_FIELDS;
inline constexpr int kMaxDataBlocks = RFX_MAX_DATA_BLOCKS;
// The index holds one entry more than the data blocks: the all-zero entry
// just past the last one marks the end of the data.
inline constexpr int kIndexEntries = kMaxDataBlocks + 1;

}  // namespace zazid::layout
