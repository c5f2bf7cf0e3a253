// Writes Reflex 2.0 database files from a description, for tests, benchmarks,
// fuzz seeds and the bundled sample.
//
// The file it writes: a 2048-byte header, then a chain of blocks: the
// field-definition block, the field-attribute block, the data blocks and the
// blocks of long texts, each numbered by its file position / 512 (a long
// text's block is looked for by walking from 512 x its number). Structures in
// the field-definition and attribute blocks continue across 1024-byte pages
// with the bytes after each page boundary skipped, exactly as the reader
// walks them; records are laid from the end of each data block towards its
// start, their type-1 texts from the block's header upwards.
//
// Build() also returns where everything went, so a test can damage the
// bytes afterwards (patch a count, a next-block number, an exponent, or cut
// the file short).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "format/layout.h"

namespace zazid::testkit {

// Value type codes of a field.
enum FieldType : uint8_t {
    kNoValue = layout::kTypeNone,
    kText = layout::kTypeText,
    kNumber = layout::kTypeNumber,
    kDate = layout::kTypeDate,
    kInteger = layout::kTypeInteger,
    kLongText = layout::kTypeLongText,
};

struct FieldDef {
    // Stored as is; may be empty or over 255 bytes. A name long enough to
    // cross two page boundaries (about 1000 bytes) makes the reader's walk at
    // the open and its name walk part by 6 bytes; Build() refuses such a
    // table where their bytes would collide.
    std::string name;
    uint8_t type = kText;    // any byte; unknown types take 2 record bytes
    uint8_t format = '$';    // format character
    uint8_t flags = 0;       // format modifier
    uint8_t width = 10;      // width in the field table
    uint8_t align = 0;       // alignment code
};

struct Null {};
// Eight bytes stored as they are in a number field (to write NaNs, infinities
// or the null pattern by hand).
struct RawNumber {
    uint8_t bytes[8];
};
// Two bytes stored as they are in a 2-byte field (text offset, date,
// integer, or a field of an unknown type), or the first word of a long-text
// descriptor (the number of the block holding the text; the rest zero).
struct RawWord {
    uint16_t word;
};
// A long text; Auto stores texts of at most 11 bytes without a NUL inline
// and the others in a block of their own.
struct LongText {
    enum class Placement { Auto, Inline, Block };
    std::string text;
    Placement placement = Placement::Auto;
};

// One field value. A string goes to a text field (type 1, at most 255 bytes)
// or a long-text field (as LongText with Auto placement); a double to a
// number; uint16_t to a date (day 1 = 1 January 1900); int16_t to an integer.
using Value = std::variant<Null, std::string, double, uint16_t, int16_t, LongText, RawNumber,
                           RawWord>;
using Record = std::vector<Value>;

struct DataBlockDef {
    uint8_t exponent = 2;  // the block is 1024 x 2^exponent bytes
    std::vector<Record> records;
    std::optional<int16_t> recCountOverride;  // a record count other than records.size()
};

// An attribute record that is not a width record (the reader steps over it
// by its length word).
struct OtherAttribute {
    uint16_t marker = 0x0101;
    int16_t length = 10;
};

struct WidthOverride {
    uint8_t field = 0;  // field number, from 0
    uint8_t width = 0;
};

struct DatabaseDef {
    std::vector<FieldDef> fields;
    std::vector<DataBlockDef> blocks;  // at least one is written (empty when none given)
    std::vector<OtherAttribute> otherAttributes;  // before the width records
    std::vector<WidthOverride> widths;
    // Field-definition and attribute block sizes, 1 KB x 2^n; a block is made
    // larger when what it holds needs more room.
    uint8_t fieldBlockExponent = 0;
    uint8_t attrBlockExponent = 0;
    bool withAttributeBlock = true;  // header names block 0xFFFF when false
};

// Where Build() put things (file positions).
struct Layout {
    uint32_t fieldBlockPos = 0;
    uint16_t fieldBlockNumber = 0;
    std::vector<uint32_t> fieldEntryPos;  // start of each field entry, as the open walks them
    uint32_t attrBlockPos = 0;
    uint16_t attrBlockNumber = 0;
    std::vector<uint32_t> dataBlockPos;
    std::vector<uint16_t> dataBlockNumber;
    std::vector<uint32_t> longTextBlockPos;
    int16_t recordLen = 0;
    uint32_t fileSize = 0;
};

struct BuiltDatabase {
    std::vector<uint8_t> bytes;
    Layout layout;
};

// Writes the database. Throws std::invalid_argument for a description that
// cannot be laid out (a record block too small for its records, a value of
// the wrong kind for its field, a text over 255 bytes in a type-1 field).
BuiltDatabase Build(const DatabaseDef &database);

// Splits records into as many data blocks of the given exponent as they need.
std::vector<DataBlockDef> SplitIntoBlocks(const std::vector<FieldDef> &fields,
                                           const std::vector<Record> &records,
                                           uint8_t exponent);

// Bytes of one record for these fields: 8 + the stored width of each field.
int RecordLength(const std::vector<FieldDef> &fields);

// Little-endian patching helpers for damaging a built file.
void PutWord(std::vector<uint8_t> &bytes, uint32_t pos, uint16_t value);
void PutByte(std::vector<uint8_t> &bytes, uint32_t pos, uint8_t value);
// The little-endian word at pos (for tests that look at the bytes).
uint16_t GetWord(const std::vector<uint8_t> &bytes, uint32_t pos);

// Common damage, made by patching the bytes Build() returned.
// The field count word of the field-definition block (e.g. over 250).
void SetFieldCount(BuiltDatabase &database, uint16_t count);
// The next-block number of data block `block` (0 ends the chain; the number
// of an earlier block closes it into a circle).
void SetNextDataBlock(BuiltDatabase &database, size_t block, uint16_t next);
// The size exponent of the block at blockPos (15 and 16 included).
void SetBlockExponent(BuiltDatabase &database, uint32_t blockPos, uint8_t exponent);

// File offsets of the header words and of the block header fields.
using layout::kHeaderFirstDataBlock;
using layout::kHeaderFieldBlock;
using layout::kHeaderAttrBlock;
using layout::kBlockExponentOffset;
using layout::kBlockNumberOffset;
using layout::kBlockRecCountOffset;
inline constexpr int kBlockNextOffset = layout::kDataNextBlockOffset;
using layout::kFieldCountOffset;
// A record slot's bytes before its values.
using layout::kRecordPrefix;

}  // namespace zazid::testkit
