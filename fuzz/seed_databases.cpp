/*
 * Builds in memory the database files that seed the fuzz targets. Each shape function returns a
 * description, which testkit::Build turns into bytes and a layout of block positions.
 * ValidDatabases returns those bytes with their field and record counts. DamagedDatabases builds
 * the same shapes again, cuts them short or patches places found through the layout, and then adds
 * descriptions that are odd from the start. A description the builder refuses is reported and left
 * out, so the result can be shorter than the tables.
 */
#include "fuzz/seed_databases.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>

#include "testkit/database_builder.h"

namespace zazid::fuzz {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::DataBlockDef;
using testkit::FieldDef;
using testkit::LongText;
using testkit::Null;
using testkit::RawNumber;
using testkit::RawWord;
using testkit::Record;

constexpr uint8_t kOddType = 7;  // a type code the format does not define
// A data block spans this unit times two to the power of its exponent: exponent 2 gives four
// units.
constexpr uint32_t kBlockUnit = layout::kPageSize;

// A NaN in a number field's bytes 6 and 7: the stored null value.
constexpr RawNumber kNullNumber{{0, 0, 0, 0, 0, 0, 0xF8, 0x7F}};
// Differs from the null above only in the sign and the mantissa: with the mantissa all zero this
// is an infinity, not a NaN, so a test for null must look beyond the exponent bits.
constexpr RawNumber kNegativeInfinity{{0, 0, 0, 0, 0, 0, 0xF0, 0xFF}};

std::string Repeated(char c, size_t count) { return std::string(count, c); }

// A text with a control character at the end of its first 128-byte piece.
std::string TextWithControls(size_t length) {
    // A length of 300 gets the carriage return at index 127 and the zero byte at 255; a length of
    // 128 gets only the first, as its last character. The zero byte makes the text unfit for
    // handling as a C string.
    std::string text = Repeated('y', length);
    if (length > 127) text[127] = '\r';
    if (length > 255) text[255] = '\0';
    return text;
}

DatabaseDef AllTypes() {
    DatabaseDef db;
    db.fields = {{"NAME", testkit::kText, '$', 0, 20, 1},
                 {"PRICE", testkit::kNumber, '#', 2, 12, 2},
                 {"BORN", testkit::kDate, '1', 7, 10, 3},
                 {"COUNT", testkit::kInteger, '$', 0, 6, 0},
                 {"NOTES", testkit::kLongText, '$', 0, 40, 0},
                 {"NONE", testkit::kNoValue, '$', 0, 1, 0},
                 {"ODD", kOddType, '!', 0, 4, 0}};
    // Each record lists its values in the order of db.fields, seven apiece. The texts of 128 and
    // 129 characters lie on either side of a full 128-byte piece, and the numeric columns hold
    // their types' extremes beside nulls.
    std::vector<Record> records = {
        {std::string("Ada"), 1.5, uint16_t{1}, int16_t{42}, LongText{"short"}, Null{},
         RawWord{0x1234}},
        {Repeated('x', 129), kNullNumber, uint16_t{0}, int16_t{INT16_MIN},
         LongText{TextWithControls(300)}, Null{}, RawWord{0}},
        {Repeated('z', 255), -2.25, uint16_t{UINT16_MAX}, int16_t{-1},
         LongText{"", LongText::Placement::Block}, Null{}, RawWord{0xFFFF}},
        {Null{}, kNegativeInfinity, Null{}, Null{}, LongText{"elevenchars", LongText::Placement::Inline},
         Null{}, Null{}},
        {Repeated('w', 128), 0.0, uint16_t{36525}, int16_t{INT16_MAX}, Null{}, Null{}, Null{}},
    };
    db.blocks = {DataBlockDef{2, records, std::nullopt}};
    return db;
}

DatabaseDef NoBlocks() {
    DatabaseDef db;
    db.fields = {{"A", testkit::kText}};
    return db;
}

DatabaseDef NoFields() {
    DatabaseDef db;
    // Three records without a single value: the record count is not zero although there is nothing
    // to read in a record.
    db.blocks = {DataBlockDef{0, {Record{}, Record{}, Record{}}, std::nullopt}};
    return db;
}

DatabaseDef ManyBlocks() {
    DatabaseDef db;
    db.fields = {{"ID", testkit::kInteger}, {"LABEL", testkit::kText}};
    std::vector<Record> records;
    for (int i = 0; i < 60; ++i) {
        // The label length varies from record to record: record 0 has 5 characters, record 39 has
        // 6 plus 39 dots, and record 40 is back to 6.
        records.push_back({int16_t(i), "row " + std::to_string(i) + Repeated('.', i % 40)});
    }
    db.blocks = testkit::SplitIntoBlocks(db.fields, records, 0);
    return db;
}

// Enough fields, with names of many lengths, that the field table and
// several names cross page boundaries.
DatabaseDef PageNames() {
    DatabaseDef db;
    const uint8_t types[] = {testkit::kText, testkit::kNumber, testkit::kDate, testkit::kInteger,
                             testkit::kLongText, testkit::kNoValue};
    for (int i = 0; i < 40; ++i) {
        const char letter = static_cast<char>('A' + i % 26);
        // The name lengths run 0, 7, 14 up to 63 and then start again, so fields 0, 10, 20 and 30
        // have empty names.
        db.fields.push_back({Repeated(letter, static_cast<size_t>(i * 7 % 70)),
                             types[i % std::size(types)], '$', 0, uint8_t(i + 1), uint8_t(i % 4)});
    }
    Record record;
    // The values are chosen by walking the fields, so the record keeps matching them when the type
    // list or the field count changes. A type without a case of its own gets a null.
    for (const FieldDef &field : db.fields) {
        switch (field.type) {
            case testkit::kText: record.emplace_back(std::string("t")); break;
            case testkit::kNumber: record.emplace_back(3.25); break;
            case testkit::kDate: record.emplace_back(uint16_t{100}); break;
            case testkit::kInteger: record.emplace_back(int16_t{-7}); break;
            case testkit::kLongText: record.emplace_back(LongText{"inline"}); break;
            default: record.emplace_back(Null{}); break;
        }
    }
    db.blocks = {DataBlockDef{1, {record, record}, std::nullopt}};
    return db;
}

// NoAttributes, OddAttributes and WidthRecordAtEnd all start from this description and alter its
// attribute parts, so a change here reaches their seeds too.
DatabaseDef Widths() {
    DatabaseDef db;
    for (int i = 0; i < 5; ++i) db.fields.push_back({"F" + std::to_string(i), testkit::kText});
    db.otherAttributes = {{0x0101, 10}, {0x0505, 24}};
    db.widths = {{0, 30}, {2, 5}, {4, 200}};
    db.blocks = {DataBlockDef{0, {{std::string("a"), std::string("b"), std::string("c"),
                                   std::string("d"), std::string("e")}},
                              std::nullopt}};
    return db;
}

DatabaseDef NoAttributes() {
    DatabaseDef db = Widths();
    db.withAttributeBlock = false;
    db.widths.clear();
    db.otherAttributes.clear();
    return db;
}

// Records of 1024 bytes, the most that fits the record buffer.
DatabaseDef WideRecords() {
    DatabaseDef db;
    // 127 numbers of 8 bytes take 1016 bytes, which leaves 8 of the 1024; one more field would
    // pass the limit.
    for (int i = 0; i < 127; ++i) db.fields.push_back({"N" + std::to_string(i), testkit::kNumber});
    Record record;
    for (int i = 0; i < 127; ++i) record.emplace_back(double(i) / 4);
    db.blocks = {DataBlockDef{2, {record, record, record}, std::nullopt}};
    return db;
}

DatabaseDef LongTexts() {
    DatabaseDef db;
    db.fields = {{"T", testkit::kLongText}, {"U", testkit::kLongText}};
    std::vector<Record> records;
    for (size_t i = 0; i < 12; ++i) {
        // The first column's lengths go from 0 to 627 in steps of 57. The carriage return appears
        // from 171 on (i = 3), the zero byte from 285 on (i = 5). The second column holds 0 to 11
        // characters.
        records.push_back({LongText{TextWithControls(i * 57)},
                           LongText{Repeated('u', i % 12), LongText::Placement::Auto}});
    }
    db.blocks = testkit::SplitIntoBlocks(db.fields, records, 1);
    return db;
}

DatabaseDef BigBlock() {
    DatabaseDef db;
    db.fields = {{"DAY", testkit::kDate, '2', 1}, {"AMOUNT", testkit::kNumber, '%', 3}};
    std::vector<Record> records;
    for (int i = 0; i < 200; ++i) records.push_back({uint16_t(i + 1), i * 0.5});
    db.blocks = {DataBlockDef{4, records, std::nullopt}};
    // The other descriptions leave these two exponents at their defaults; here the field and
    // attribute blocks are enlarged as well as the data block.
    db.fieldBlockExponent = 1;
    db.attrBlockExponent = 1;
    return db;
}

// The name ends up in the seed's file name, so it must be unique, or one seed overwrites another.
// The plain function pointer accepts a lambda only if it captures nothing.
struct Shape {
    const char *name;
    DatabaseDef (*make)();
};

constexpr Shape kValidShapes[] = {
    {"all_types", AllTypes},   {"no_blocks", NoBlocks},     {"no_fields", NoFields},
    {"many_blocks", ManyBlocks}, {"page_names", PageNames}, {"widths", Widths},
    {"no_attributes", NoAttributes}, {"wide_records", WideRecords}, {"long_texts", LongTexts},
    {"big_block", BigBlock},
};

// Builds a description, or reports and skips one the builder refuses.
bool TryBuild(const char *name, const DatabaseDef &db, BuiltDatabase &built) {
    try {
        // When Build throws, this assignment does not happen and built keeps its former content,
        // so callers must test the result before using it.
        built = testkit::Build(db);
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "seed %s not built: %s\n", name, error.what());
        return false;
    }
}

void AddTruncations(const std::string &name, const BuiltDatabase &built,
                    std::vector<NamedDatabase> &out) {
    const auto &layout = built.layout;
    // The set drops positions that coincide, which would otherwise give two seeds of one name: in
    // a file of 4096 bytes, half the size is 2048 again.
    const std::set<uint32_t> cuts = {0, 20, 2048, layout.fieldBlockPos + 20,
                                     layout.attrBlockPos + 20, layout.fileSize / 2,
                                     layout.fileSize - 1};
    for (uint32_t cut : cuts) {
        // A cut at or past the end would remove nothing.
        if (cut >= built.bytes.size()) continue;
        // ValidDatabases puts the field and record counts in the last two places; -1 marks a seed
        // for which no counts are given.
        out.push_back({name + "_cut" + std::to_string(cut),
                       {built.bytes.begin(), built.bytes.begin() + cut}, -1, -1});
    }
}

using Patch = std::function<void(std::vector<uint8_t> &, const testkit::Layout &)>;

struct Damage {
    const char *name;
    Patch patch;
};

std::vector<Damage> Damages() {
    using testkit::PutByte;
    using testkit::PutWord;
    // at() throws for a layout without data blocks, so the caller must skip such files before
    // applying the patches.
    auto firstData = [](const testkit::Layout &l) { return l.dataBlockPos.at(0); };
    return {
        {"circular_chain",
         [=](auto &b, const auto &l) {
             // The block's own number becomes its next link, so a reader that follows the chain
             // without a limit would never leave this block.
             PutWord(b, firstData(l) + testkit::kBlockNextOffset, l.dataBlockNumber.at(0));
         }},
        {"chain_to_nowhere",
         [=](auto &b, const auto &l) { PutWord(b, firstData(l) + testkit::kBlockNextOffset, 0x7777); }},
        {"data_exponent15",
         [=](auto &b, const auto &l) { PutByte(b, firstData(l) + testkit::kBlockExponentOffset, layout::kFirstRefusedExponent); }},
        {"data_exponent16",
         [=](auto &b, const auto &l) { PutByte(b, firstData(l) + testkit::kBlockExponentOffset, layout::kFirstRefusedExponent + 1); }},
        {"field_exponent15",
         [](auto &b, const auto &l) { PutByte(b, l.fieldBlockPos + testkit::kBlockExponentOffset, layout::kFirstRefusedExponent); }},
        {"field_count_251",
         [](auto &b, const auto &l) { PutWord(b, l.fieldBlockPos + testkit::kFieldCountOffset, layout::kMaxFields + 1); }},
        {"field_count_negative",
         [](auto &b, const auto &l) { PutWord(b, l.fieldBlockPos + testkit::kFieldCountOffset, 0x8000); }},
        {"field_count_250",
         [](auto &b, const auto &l) { PutWord(b, l.fieldBlockPos + testkit::kFieldCountOffset, layout::kMaxFields); }},
        // more records than the block can hold (kept moderate so that a
        // conversion of it stays quick)
        {"rec_count_large",
         [=](auto &b, const auto &l) { PutWord(b, firstData(l) + testkit::kBlockRecCountOffset, 1000); }},
        {"rec_count_negative",
         [=](auto &b, const auto &l) { PutWord(b, firstData(l) + testkit::kBlockRecCountOffset, 0xFFFF); }},
        {"rec_count_zero",
         [=](auto &b, const auto &l) { PutWord(b, firstData(l) + testkit::kBlockRecCountOffset, 0); }},
        {"first_data_missing",
         [](auto &b, const auto &) { PutWord(b, testkit::kHeaderFirstDataBlock, 0x7777); }},
        {"field_block_missing",
         [](auto &b, const auto &) { PutWord(b, testkit::kHeaderFieldBlock, 0x7777); }},
        {"attr_block_ffff",
         [](auto &b, const auto &) { PutWord(b, testkit::kHeaderAttrBlock, 0xFFFF); }},
        {"entry_length_zero",
         [](auto &b, const auto &l) {
             // A file without field entries passes through this patch, and the three after it,
             // unchanged.
             if (!l.fieldEntryPos.empty()) PutWord(b, l.fieldEntryPos[0], 0);
         }},
        {"entry_length_negative",
         [](auto &b, const auto &l) {
             // As a signed 16-bit word, 0x8000 is -32768.
             if (!l.fieldEntryPos.empty()) PutWord(b, l.fieldEntryPos[0], 0x8000);
         }},
        {"name_length_huge",
         [](auto &b, const auto &l) {
             if (!l.fieldEntryPos.empty()) PutWord(b, l.fieldEntryPos[0] + 3, 0x7FFF);
         }},
        {"name_length_negative",
         [](auto &b, const auto &l) {
             if (!l.fieldEntryPos.empty()) PutWord(b, l.fieldEntryPos[0] + 3, 0xFFFF);
         }},
        {"first_record_garbage",
         [=](auto &b, const auto &l) {
             // The first record lies at the end of its block, so its start is found by going back
             // one record length from there. The exponent is read from the file's own bytes.
             const uint32_t blockEnd = firstData(l) + kBlockUnit * (1u << b.at(firstData(l) + testkit::kBlockExponentOffset));
             const uint32_t record = blockEnd - static_cast<uint32_t>(l.recordLen);
             // The record's first 8 bytes stay as built and only what follows is overwritten, from
             // 0xF7 downwards. The size test keeps the writes inside the file.
             for (uint32_t i = 8; i < static_cast<uint32_t>(l.recordLen) && record + i < b.size(); ++i) {
                 b[record + i] = static_cast<uint8_t>(0xFF - i);
             }
         }},
    };
}

// A field table with more fields than the record buffer holds bytes for.
DatabaseDef OverlongRecords() {
    DatabaseDef db;
    // 200 numbers of 8 bytes make 1600 bytes of values, well past the 1024 that WideRecords just
    // fits.
    for (int i = 0; i < 200; ++i) db.fields.push_back({"N" + std::to_string(i), testkit::kNumber});
    Record record;
    for (int i = 0; i < 200; ++i) record.emplace_back(double(i));
    db.blocks = {DataBlockDef{1, {record}, std::nullopt}};
    return db;
}

// One record to a block, so the argument sets the length of the chain and the record count alike.
DatabaseDef BlockChain(int blocks) {
    DatabaseDef db;
    db.fields = {{"I", testkit::kInteger}};
    for (int i = 0; i < blocks; ++i) db.blocks.push_back({0, {{int16_t(i)}}, std::nullopt});
    return db;
}

DatabaseDef OddAttributes() {
    DatabaseDef db = Widths();
    // A zero and a negative value, and below them a width entry for 255 in a table of five fields.
    db.otherAttributes = {{0x0101, 0}, {0x0202, -10}};
    db.widths = {{255, 9}};
    return db;
}

// Long-text descriptors naming blocks that are missing, special or inside
// the header, and text offsets pointing before the block or far past it.
DatabaseDef StrayReferences() {
    DatabaseDef db;
    db.fields = {{"T", testkit::kText}, {"L", testkit::kLongText}};
    const uint16_t blocks[] = {0x7777, 0xFFFF, 0, 1, 2, 3, 4};
    const uint16_t offsets[] = {0xFFFF, 0x7FFF, 0x8000, 2, 3, 16, 1023};
    std::vector<Record> records;
    // The same index picks from both arrays, so they must keep equal lengths. The first record
    // pairs offset 0xFFFF, which is -1 as a signed word, with block 0x7777.
    for (size_t i = 0; i < std::size(blocks); ++i) {
        records.push_back({RawWord{offsets[i]}, RawWord{blocks[i]}});
    }
    db.blocks = {DataBlockDef{0, records, std::nullopt}};
    return db;
}

DatabaseDef CountOverride() {
    DatabaseDef db = AllTypes();
    // AllTypes stores five records, so the count claims four that were never written.
    db.blocks[0].recCountOverride = 9;
    return db;
}

// A file that ends inside its first width record, after the marker and the
// length: the field number reads as the end of the data.
NamedDatabase WidthRecordAtEnd() {
    DatabaseDef db = Widths();
    // Leaves the widths as the only attributes listed, so that the cut below falls in a width
    // record.
    db.otherAttributes.clear();
    BuiltDatabase built;
    if (!TryBuild("width_record_at_end", db, built)) return {};
    constexpr uint32_t kFirstAttributeRecord = 16;
    constexpr uint32_t kMarkerAndLength = 4;
    const uint32_t cut = built.layout.attrBlockPos + kFirstAttributeRecord + kMarkerAndLength;
    // The minimum keeps resize from lengthening a shorter file with zero bytes.
    built.bytes.resize(std::min<size_t>(cut, built.bytes.size()));
    return {"width_record_at_end", built.bytes, -1, -1};
}

}  // namespace

std::vector<NamedDatabase> ValidDatabases() {
    std::vector<NamedDatabase> out;
    for (const Shape &shape : kValidShapes) {
        BuiltDatabase built;
        const DatabaseDef db = shape.make();
        if (!TryBuild(shape.name, db, built)) continue;
        int records = 0;
        // Counted from the description and not read back from the built bytes: all_types gives 7
        // fields and 5 records.
        for (const DataBlockDef &block : db.blocks) records += static_cast<int>(block.records.size());
        out.push_back({shape.name, built.bytes, static_cast<int>(db.fields.size()), records});
    }
    return out;
}

std::vector<NamedDatabase> DamagedDatabases() {
    std::vector<NamedDatabase> out;
    const std::vector<Damage> damages = Damages();
    for (const Shape &shape : kValidShapes) {
        BuiltDatabase built;
        if (!TryBuild(shape.name, shape.make(), built)) continue;
        AddTruncations(shape.name, built, out);
        for (const Damage &damage : damages) {
            // Each patch gets a fresh copy, so a seed carries one kind of damage and the layout's
            // positions still fit it.
            std::vector<uint8_t> bytes = built.bytes;
            // The truncated files were added before this test, so a shape without data blocks
            // still contributes those.
            if (built.layout.dataBlockPos.empty()) continue;
            damage.patch(bytes, built.layout);
            out.push_back({std::string(shape.name) + "_" + damage.name, std::move(bytes), -1, -1});
        }
    }
    // These go through the builder as they are and get neither truncations nor patches. The two
    // block chains test the limit from both sides, at kMaxDataBlocks and with 100 blocks.
    const Shape extraShapes[] = {
        {"overlong_records", OverlongRecords},
        {"blocks_99", [] { return BlockChain(layout::kMaxDataBlocks); }},
        {"blocks_100", [] { return BlockChain(100); }},
        {"odd_attributes", OddAttributes},
        {"count_override", CountOverride},
        {"stray_references", StrayReferences},
    };
    for (const Shape &shape : extraShapes) {
        BuiltDatabase built;
        if (TryBuild(shape.name, shape.make(), built)) out.push_back({shape.name, built.bytes, -1, -1});
    }
    // Empty bytes mean that the build was refused, and nothing is added then.
    if (NamedDatabase cut = WidthRecordAtEnd(); !cut.bytes.empty()) out.push_back(std::move(cut));
    return out;
}

}  // namespace zazid::fuzz
