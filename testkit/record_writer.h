// Encodes records for a data block and decides how many fit in one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/database_builder.h"

namespace zazid::testkit {

// Bytes a field of this type takes in a record.
using layout::StoredWidth;

// One record's value bytes (from byte 8 of its slot on) and the texts they
// point at, whose offsets or block numbers are filled in when the record is
// placed.
struct EncodedRecord {
    struct TextRef {
        size_t at;         // where in values the pointing word goes
        std::string text;  // type-1 text, or the text of a long-text block
    };
    std::vector<uint8_t> values;
    std::vector<TextRef> texts;       // type-1 texts, in field order
    std::vector<TextRef> blockTexts;  // long texts held in blocks, in field order
};

// Throws std::invalid_argument for a value of the wrong kind for its field,
// a wrong number of values, or a text that its field cannot hold.
EncodedRecord EncodeRecord(const std::vector<FieldDef> &fields, const Record &record,
                           size_t recordNumber);

// Bytes a type-1 text takes in its block: a length byte and the text.
size_t StoredTextSize(const std::string &text);

// Counts what a data block holds: the header, the type-1 texts laid upwards
// from offset 16 (each at an offset below 32768, which the reader takes as
// signed) and the record slots laid downwards from the block's end.
class DataBlockFit {
public:
    DataBlockFit(uint32_t blockSize, int recordLen);
    // Adds the record when it fits beside those already added.
    bool tryAdd(const EncodedRecord &record);
    size_t records() const { return records_; }

private:
    uint32_t blockSize_;
    uint32_t recordLen_;
    size_t records_ = 0;
    uint32_t textEnd_;
};

// Offset of the first type-1 text in a data block: right after its header.
inline constexpr uint32_t kFirstTextOffset = layout::kDataBlockHeaderSize;
// Largest offset at which a type-1 text can start.
inline constexpr uint32_t kMaxTextOffset = layout::kMaxTextOffset;
// Records a block can count in its signed 16-bit record count.
inline constexpr size_t kMaxRecordsPerBlock = layout::kMaxRecordCount;
// A long-text descriptor: word w at 0 (1 = inline), inline text at 3 to 13.
inline constexpr uint16_t kInlineLongText = layout::kInlineLongText;
inline constexpr size_t kInlineTextOffset = layout::kInlineTextOffset;
inline constexpr size_t kInlineTextMax = layout::kInlineTextMax;

}  // namespace zazid::testkit
