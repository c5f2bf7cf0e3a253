// Build() lays the file out in this order: the 2048-byte header, the
// field-definition block, the attribute block, the data blocks in chain
// order, then one block per long text that is not stored inline. Blocks
// follow one another without gaps.
#include "testkit/database_builder.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "testkit/attribute_writer.h"
#include "testkit/field_table_writer.h"
#include "testkit/record_writer.h"

namespace zazid::testkit {
namespace {

constexpr uint32_t kHeaderSize = layout::kChainStart;
constexpr uint32_t kKilobyte = layout::kPageSize;
// 16 MB; larger exponents are made by patching.
constexpr uint8_t kMaxExponent = layout::kMaxSizeExponent;
// Positions have to fit a signed 32-bit number, which is how the reader holds the start of a block
// walk.
constexpr uint32_t kMaxFilePosition = INT32_MAX;
constexpr uint16_t kNoAttributeBlock = layout::kBlockNumberNone;
constexpr uint16_t kEndOfChain = layout::kEndOfChain;
constexpr uint32_t kLongTextLengthOffset = layout::kLongTextLengthOffset;
constexpr uint32_t kLongTextBytesOffset = layout::kLongTextBytesOffset;

// Each step of the exponent doubles the size: 0 gives 1 KB, 1 gives 2 KB. Exponents have to pass
// CheckExponent first, since from 22 on the shifted bit leaves the 32-bit result.
uint32_t BlockSize(uint8_t exponent) { return kKilobyte << exponent; }

void CheckExponent(uint8_t exponent) {
    if (exponent > kMaxExponent) {
        throw std::invalid_argument("block exponent " + std::to_string(exponent) + " is over " +
                                    std::to_string(kMaxExponent) +
                                    "; patch the exponent byte for larger ones");
    }
}

// The smallest exponent, not below atLeast, whose block holds size bytes.
uint8_t ExponentToHold(size_t size, uint8_t atLeast) {
    // Checked up front so that the loop starts at or below the maximum; its test for equality
    // would never stop an exponent that began above it.
    CheckExponent(atLeast);
    uint8_t exponent = atLeast;
    // For 3000 bytes from exponent 0 the sizes tried are 1024, 2048 and 4096, which gives 2.
    while (BlockSize(exponent) < size) {
        if (exponent == kMaxExponent) throw std::invalid_argument("a block would exceed 16 MB");
        ++exponent;
    }
    return exponent;
}

// Block numbers. A block is numbered by its file position / 512, which is
// what the long-text lookup needs (it walks from 512 x the number). Past
// 16 MB that number no longer fits a signed 16-bit word; such blocks get
// numbers from 0x8000 upwards instead, which no block below 16 MB can carry,
// skipping 0xFEFF (the word read at end of data) and 0xFFFF (no block).
// Those blocks are found by the walks from 2048, but a long text cannot lie
// in one.
class BlockNumbering {
public:
    // Every block is to be numbered once, because past 16 MB each call uses up a number. The block
    // right after the header, at 2048, gets 2048 / 512 = 4; one at 16777216 would get 32768, which
    // is over the signed limit, and takes the next free number from 0x8000 instead.
    uint16_t numberAt(uint32_t pos) {
        const uint32_t byPosition = pos / kPositionUnit;
        if (byPosition <= kMaxPositionNumber) return static_cast<uint16_t>(byPosition);
        while (next_ == kWordPastEnd || next_ == kNoBlock) ++next_;
        // The counter is wider than 16 bits, so after skipping 0xFFFF it stands at 0x10000 and is
        // caught here instead of wrapping to 0.
        if (next_ > kNoBlock) throw std::invalid_argument("too many blocks past 16 MB");
        return static_cast<uint16_t>(next_++);
    }
    // True only for a number from which a walk starting at 512 x the number begins exactly at the
    // block, as with 4 and 2048.
    static bool NamesItsPosition(uint16_t number, uint32_t pos) {
        return number <= kMaxPositionNumber && number * kPositionUnit == pos;
    }

private:
    static constexpr uint32_t kPositionUnit = layout::kLongTextNumberUnit;
    static constexpr uint32_t kMaxPositionNumber = INT16_MAX;
    static constexpr uint32_t kWordPastEnd = layout::kBlockNumberPastEnd;
    static constexpr uint32_t kNoBlock = layout::kBlockNumberNone;
    uint32_t next_ = 0x8000;
};

// The exponent is settled while planning; position and number stay 0 until Placer::place fills
// them in, so nothing may be written from a block before that.
struct PlannedBlock {
    uint8_t exponent = 0;
    uint32_t pos = 0;
    uint16_t number = 0;
    uint32_t size() const { return BlockSize(exponent); }
};

// The records are already encoded, but the words that refer to texts are filled in only by
// PutDataBlock, when offsets and block numbers are known.
struct PlannedDataBlock {
    PlannedBlock block;
    std::vector<EncodedRecord> records;
    int16_t recCount = 0;
};

// The text is not copied: the pointer leads into an EncodedRecord of the planned data blocks,
// which have to stay alive and unchanged until the long-text blocks are written.
struct PlannedLongText {
    PlannedBlock block;
    const std::string *text = nullptr;
};

// Such records would otherwise be left out of the file without notice.
void CheckAttributesWanted(const DatabaseDef &database) {
    if (!database.withAttributeBlock &&
        (!database.widths.empty() || !database.otherAttributes.empty())) {
        throw std::invalid_argument("attribute records given for a file without attribute block");
    }
}

std::vector<PlannedDataBlock> PlanDataBlocks(const DatabaseDef &database, int recordLen) {
    std::vector<DataBlockDef> defs = database.blocks;
    // There is at least one data block, even for a database without records, because Build() takes
    // the first one's number for the header.
    if (defs.empty()) defs.emplace_back();
    std::vector<PlannedDataBlock> planned;
    // Counts on across blocks from 1, so that an error names the record by its place in the whole
    // database.
    size_t recordNumber = 0;
    for (size_t b = 0; b < defs.size(); ++b) {
        const DataBlockDef &def = defs[b];
        CheckExponent(def.exponent);
        PlannedDataBlock block;
        block.block.exponent = def.exponent;
        DataBlockFit fit(BlockSize(def.exponent), recordLen);
        for (const Record &record : def.records) {
            block.records.push_back(EncodeRecord(database.fields, record, ++recordNumber));
            if (!fit.tryAdd(block.records.back())) {
                throw std::invalid_argument("data block " + std::to_string(b) + " cannot hold " +
                                            std::to_string(def.records.size()) +
                                            " records and their texts");
            }
        }
        // An override goes into the file as given and may differ from the number of records laid
        // down, which makes a block whose count disagrees with its contents.
        block.recCount = def.recCountOverride.value_or(static_cast<int16_t>(def.records.size()));
        planned.push_back(std::move(block));
    }
    return planned;
}

// The texts are gathered by block, then record, then reference. PutDataBlock takes their numbers
// in the same order through a running index, so a change of order in one place has to be made in
// the other, or records would point to each other's texts.
std::vector<PlannedLongText> PlanLongTexts(const std::vector<PlannedDataBlock> &dataBlocks) {
    std::vector<PlannedLongText> texts;
    for (const PlannedDataBlock &block : dataBlocks) {
        for (const EncodedRecord &record : block.records) {
            for (const EncodedRecord::TextRef &text : record.blockTexts) {
                PlannedLongText planned;
                // The bytes before the text count as well, so a text of exactly 1024 bytes already
                // needs a 2 KB block.
                planned.block.exponent = ExponentToHold(kLongTextBytesOffset + text.text.size(), 0);
                planned.text = &text.text;
                texts.push_back(planned);
            }
        }
    }
    return texts;
}

// Gives each block its position, one after the other from the header's end,
// and its number.
class Placer {
public:
    // The order of the calls is the order of the blocks in the file. With a field block of 1 KB at
    // 2048, the next block lies at 3072 and gets number 6.
    void place(PlannedBlock &block) {
        block.pos = static_cast<uint32_t>(next_);
        block.number = numbering_.numberAt(block.pos);
        next_ += block.size();
        // This tests the end of the block just placed, so its last byte is within the limit too.
        if (next_ > kMaxFilePosition) throw std::invalid_argument("the file would exceed 2 GB");
    }
    uint32_t end() const { return static_cast<uint32_t>(next_); }

private:
    uint64_t next_ = kHeaderSize;
    BlockNumbering numbering_;
};

void PutBytes(std::vector<uint8_t> &bytes, uint32_t pos, const uint8_t *from, size_t count) {
    // With nothing to copy, the source may be a null pointer and pos may equal the size, neither
    // of which memcpy or the index below may be given.
    if (count == 0) return;
    // Subtracting from the size, after pos is known to lie within it, avoids a sum that could
    // wrap.
    if (pos > bytes.size() || count > bytes.size() - pos) {
        throw std::out_of_range("bytes beyond the end of the file");
    }
    std::memcpy(&bytes[pos], from, count);
}

void PutBlockHeader(std::vector<uint8_t> &bytes, const PlannedBlock &block) {
    PutByte(bytes, block.pos + kBlockExponentOffset, block.exponent);
    PutWord(bytes, block.pos + kBlockNumberOffset, block.number);
}

void PutLaidBlock(std::vector<uint8_t> &bytes, const PlannedBlock &block,
                  const std::vector<uint8_t> &contents) {
    // The contents start at the block's first byte and so cover the header's place; the header has
    // to be written after them or it would be overwritten.
    PutBytes(bytes, block.pos, contents.data(), contents.size());
    PutBlockHeader(bytes, block);
}

// Low byte first. There is no range check: both at and at + 1 have to lie within the values.
void PutWordInto(std::vector<uint8_t> &values, size_t at, uint16_t word) {
    values[at] = static_cast<uint8_t>(word & 0xFF);
    values[at + 1] = static_cast<uint8_t>(word >> 8);
}

// Writes a data block: header, texts upwards from offset 16, and record r
// (from 1) in the slot that begins recordLen x r bytes before the block's
// end, its values 8 bytes into the slot. Long-text numbers are taken from
// longTexts in order.
void PutDataBlock(std::vector<uint8_t> &bytes, const PlannedDataBlock &data, uint16_t next,
                  int recordLen, const std::vector<PlannedLongText> &longTexts,
                  size_t &longTextIndex) {
    const PlannedBlock &block = data.block;
    PutBlockHeader(bytes, block);
    PutWord(bytes, block.pos + kBlockRecCountOffset, static_cast<uint16_t>(data.recCount));
    PutWord(bytes, block.pos + kBlockNextOffset, next);
    // Text offsets count from the start of the block, not of the file, because SendText adds the
    // stored word to the block's position.
    uint32_t textAt = kFirstTextOffset;
    const uint32_t blockEnd = block.pos + block.size();
    for (size_t r = 0; r < data.records.size(); ++r) {
        const EncodedRecord &record = data.records[r];
        // A copy is patched, so the planned record stays as it was encoded.
        std::vector<uint8_t> values = record.values;
        for (const EncodedRecord::TextRef &text : record.texts) {
            PutWordInto(values, text.at, static_cast<uint16_t>(textAt));
            // One byte holds the length, so it can count at most 255. For the first text it stands
            // at offset 16 and the characters follow from 17.
            PutByte(bytes, block.pos + textAt, static_cast<uint8_t>(text.text.size()));
            PutBytes(bytes, block.pos + textAt + 1,
                     reinterpret_cast<const uint8_t *>(text.text.data()), text.text.size());
            textAt += static_cast<uint32_t>(StoredTextSize(text.text));
        }
        for (const EncodedRecord::TextRef &text : record.blockTexts) {
            // The index belongs to the caller and runs on through all data blocks, in step with
            // the order of PlanLongTexts.
            PutWordInto(values, text.at, longTexts[longTextIndex++].block.number);
        }
        // Records grow down from the block's end while texts grow up towards them. With a record
        // length of 40 in a 2 KB block, record 1 has its slot at 2008 and its values at 2016, and
        // record 2 has its slot at 1968.
        const uint32_t slot = blockEnd - static_cast<uint32_t>(recordLen) * static_cast<uint32_t>(r + 1);
        PutBytes(bytes, slot + kRecordPrefix, values.data(), values.size());
    }
}

void PutLongTextBlock(std::vector<uint8_t> &bytes, const PlannedLongText &text) {
    // SendBlockLongText starts its walk at 512 x the number, taken as signed. A number from 0x8000
    // upwards would start it at a negative position.
    if (!BlockNumbering::NamesItsPosition(text.block.number, text.block.pos)) {
        throw std::invalid_argument("a long-text block would lie beyond 16 MB, where its number "
                                    "cannot name its position");
    }
    PutBlockHeader(bytes, text.block);
    // The reader takes this word as signed and treats 0 or less as an empty text, so a text has to
    // stay within 32767 bytes.
    PutWord(bytes, text.block.pos + kLongTextLengthOffset, static_cast<uint16_t>(text.text->size()));
    PutBytes(bytes, text.block.pos + kLongTextBytesOffset,
             reinterpret_cast<const uint8_t *>(text.text->data()), text.text->size());
}

}  // namespace

// The splitting and the building both use this sum, prefix included, so they agree on how many
// records a block holds.
int RecordLength(const std::vector<FieldDef> &fields) {
    int length = kRecordPrefix;
    for (const FieldDef &field : fields) length += StoredWidth(field.type);
    return length;
}

BuiltDatabase Build(const DatabaseDef &database) {
    CheckAttributesWanted(database);
    const int recordLen = RecordLength(database.fields);
    if (recordLen > INT16_MAX) {
        throw std::invalid_argument("records longer than " + std::to_string(INT16_MAX) + " bytes");
    }

    // Everything is planned before anything is placed: a block's position depends on the sizes of
    // those before it, and the header, the chain and the records need numbers that come from the
    // positions.
    const FieldTableBytes fieldTable = LayFieldTable(database.fields);
    PlannedBlock fieldBlock;
    fieldBlock.exponent = ExponentToHold(fieldTable.bytes.size(), database.fieldBlockExponent);
    std::vector<uint8_t> attributes;
    PlannedBlock attrBlock;
    if (database.withAttributeBlock) {
        attributes = LayAttributeBlock(database.otherAttributes, database.widths);
        attrBlock.exponent = ExponentToHold(attributes.size(), database.attrBlockExponent);
    }
    std::vector<PlannedDataBlock> dataBlocks = PlanDataBlocks(database, recordLen);
    std::vector<PlannedLongText> longTexts = PlanLongTexts(dataBlocks);

    Placer placer;
    placer.place(fieldBlock);
    if (database.withAttributeBlock) placer.place(attrBlock);
    for (PlannedDataBlock &data : dataBlocks) placer.place(data.block);
    // Long texts go last, behind all data blocks, so they are the first to pass 16 MB, where
    // PutLongTextBlock refuses them.
    for (PlannedLongText &text : longTexts) placer.place(text.block);

    BuiltDatabase built;
    std::vector<uint8_t> &bytes = built.bytes;
    // The file has its final size from here on, and the zeros stand wherever nothing is written,
    // such as the unused part of a block.
    bytes.assign(placer.end(), 0);
    PutWord(bytes, kHeaderFirstDataBlock, dataBlocks.front().block.number);
    PutWord(bytes, kHeaderFieldBlock, fieldBlock.number);
    PutWord(bytes, kHeaderAttrBlock,
            database.withAttributeBlock ? attrBlock.number : kNoAttributeBlock);
    PutLaidBlock(bytes, fieldBlock, fieldTable.bytes);
    if (database.withAttributeBlock) PutLaidBlock(bytes, attrBlock, attributes);
    size_t longTextIndex = 0;
    for (size_t b = 0; b < dataBlocks.size(); ++b) {
        // The chain links blocks by number, not by position or index.
        const uint16_t next = b + 1 < dataBlocks.size() ? dataBlocks[b + 1].block.number : kEndOfChain;
        PutDataBlock(bytes, dataBlocks[b], next, recordLen, longTexts, longTextIndex);
    }
    for (const PlannedLongText &text : longTexts) PutLongTextBlock(bytes, text);

    Layout &layout = built.layout;
    layout.fieldBlockPos = fieldBlock.pos;
    layout.fieldBlockNumber = fieldBlock.number;
    for (int32_t offset : fieldTable.entryOffsets) {
        // The table's offsets count from the start of its block; here they become file positions,
        // ready for patching.
        layout.fieldEntryPos.push_back(fieldBlock.pos + static_cast<uint32_t>(offset));
    }
    if (database.withAttributeBlock) {
        layout.attrBlockPos = attrBlock.pos;
        layout.attrBlockNumber = attrBlock.number;
    } else {
        layout.attrBlockNumber = kNoAttributeBlock;
    }
    for (const PlannedDataBlock &data : dataBlocks) {
        layout.dataBlockPos.push_back(data.block.pos);
        layout.dataBlockNumber.push_back(data.block.number);
    }
    for (const PlannedLongText &text : longTexts) layout.longTextBlockPos.push_back(text.block.pos);
    layout.recordLen = static_cast<int16_t>(recordLen);
    layout.fileSize = placer.end();
    return built;
}

// Fills blocks greedily and in order: once a record does not fit, a new block is begun and the
// earlier one is not tried again, even if a later, smaller record would fit there. No records give
// no blocks, for which PlanDataBlocks puts in an empty one.
std::vector<DataBlockDef> SplitIntoBlocks(const std::vector<FieldDef> &fields,
                                          const std::vector<Record> &records, uint8_t exponent) {
    CheckExponent(exponent);
    const int recordLen = RecordLength(fields);
    std::vector<DataBlockDef> blocks;
    DataBlockFit fit(BlockSize(exponent), recordLen);
    for (size_t r = 0; r < records.size(); ++r) {
        const EncodedRecord encoded = EncodeRecord(fields, records[r], r + 1);
        // For the first record the left side is true and tryAdd is skipped, so the record is
        // counted once, in the fresh fit below. A record that fails even there is too large for
        // this exponent.
        if (blocks.empty() || !fit.tryAdd(encoded)) {
            fit = DataBlockFit(BlockSize(exponent), recordLen);
            if (!fit.tryAdd(encoded)) {
                throw std::invalid_argument("record " + std::to_string(r + 1) +
                                            " does not fit an empty block of exponent " +
                                            std::to_string(exponent));
            }
            blocks.push_back(DataBlockDef{exponent, {}, std::nullopt});
        }
        blocks.back().records.push_back(records[r]);
    }
    return blocks;
}

// Low byte first. At the last byte of the file the low half is written before the high half
// throws.
void PutWord(std::vector<uint8_t> &bytes, uint32_t pos, uint16_t value) {
    PutByte(bytes, pos, static_cast<uint8_t>(value & 0xFF));
    PutByte(bytes, pos + 1, static_cast<uint8_t>(value >> 8));
}

void PutByte(std::vector<uint8_t> &bytes, uint32_t pos, uint8_t value) {
    if (pos >= bytes.size()) throw std::out_of_range("patch beyond the end of the file");
    bytes[pos] = value;
}

uint16_t GetWord(const std::vector<uint8_t> &bytes, uint32_t pos) {
    // At the last byte the difference is 1, so half a word is refused; pos + 1 is not formed
    // before the test, as it could wrap.
    if (pos >= bytes.size() || bytes.size() - pos < 2) {
        throw std::out_of_range("word beyond the end of the file");
    }
    return static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
}

// Only the count word changes. The field entries and the recorded layout stay, so the count can be
// made to disagree with the table.
void SetFieldCount(BuiltDatabase &database, uint16_t count) {
    PutWord(database.bytes, database.layout.fieldBlockPos + kFieldCountOffset, count);
}

// The block is given by its index in the chain as built, and an index out of range throws; next is
// a block number and goes in unchecked, so a chain can be cut short or led into a loop.
void SetNextDataBlock(BuiltDatabase &database, size_t block, uint16_t next) {
    PutWord(database.bytes, database.layout.dataBlockPos.at(block) + kBlockNextOffset, next);
}

// Takes a file position, so it works for a block of any kind. The exponent is not checked against
// the maximum, and the block keeps its real size in the file.
void SetBlockExponent(BuiltDatabase &database, uint32_t blockPos, uint8_t exponent) {
    PutByte(database.bytes, blockPos + kBlockExponentOffset, exponent);
}

}  // namespace zazid::testkit
