// Record slots, value encodings and texts in the data blocks, and long texts
// in blocks of their own.
#include <gtest/gtest.h>

#include <cstring>

#include "builder_test_support.h"
#include "testkit/database_builder.h"
#include "tests/case_names.h"

namespace zazid::testkit {
namespace {

using Bytes = std::vector<uint8_t>;

// Nothing here checks the range, so pos + count must stay within bytes. A count of 0 at the very
// end is still valid and gives an empty result, which the field without bytes relies on.
Bytes Slice(const Bytes &bytes, uint32_t pos, size_t count) {
    return Bytes(bytes.begin() + pos, bytes.begin() + pos + static_cast<long>(count));
}

// A data block at 4096 of 2 KB with 30-byte records: record 1's values are
// read from 6122, record 2's from 6092.
TEST(RecordSlots, LieFromTheBlockEndDownwards) {
    // Exponent 1 makes the block 1024 << 1 = 2048 bytes, so it ends at 6144. A record is 8 prefix
    // bytes, 8 for the number and 14 for the long text; record 1's values thus start at 6144 - 30
    // + 8 = 6122.
    DatabaseDef database;
    database.fields = {FieldNamed("N", kNumber), FieldNamed("M", kLongText)};
    database.blocks = {DataBlockDef{1, {{1.5, LongText{"hi"}}, {Null{}, Null{}}}, {}}};
    const BuiltDatabase built = Build(database);
    // The fixed positions below hold for just this record length and block position, so the test
    // stops here if either differs.
    ASSERT_EQ(built.layout.recordLen, 30);
    ASSERT_EQ(built.layout.dataBlockPos[0], 4096u);

    EXPECT_EQ(Slice(built.bytes, 6122, 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    // The long text follows the 8-byte number, at 6122 + 8. Its first word is 1 for an inline
    // text, and the characters start at its fourth byte.
    EXPECT_EQ(Slice(built.bytes, 6130, 6), (Bytes{1, 0, 0, 'h', 'i', 0}));
    // A null number is stored as a bit pattern of its own, 0x7FF0000000000000, so it can't be
    // mistaken for 0.0.
    EXPECT_EQ(Slice(built.bytes, 6092, 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x7F}));
    EXPECT_EQ(Slice(built.bytes, 6100, 4), (Bytes{1, 0, 0, 0}));
}

// Texts go upwards from offset 16 of the record's block, each a length byte
// and its bytes; the record holds the offset.
TEST(RecordTexts, AreLaidFromOffsetSixteenAndPointedAtByOffset) {
    DatabaseDef database;
    database.fields = {FieldNamed("A"), FieldNamed("B")};
    database.blocks = {DataBlockDef{0, {{std::string("ab"), std::string("cde")},
                                        {std::string("f"), Null{}}}, {}}};
    const BuiltDatabase built = Build(database);
    ASSERT_EQ(built.layout.dataBlockPos[0], 4096u);
    // recordLen 12: record 1's values at 4096 + 1024 - 12 + 8, record 2's 12 lower.
    EXPECT_EQ(Slice(built.bytes, 5116, 4), (Bytes{16, 0, 19, 0}));
    // "ab" takes 3 bytes from 16, "cde" 4 bytes from 19, so "f" starts at 23. The null text stores
    // offset 0 and adds no bytes to the text area.
    EXPECT_EQ(Slice(built.bytes, 5104, 4), (Bytes{23, 0, 0, 0}));
    EXPECT_EQ(Slice(built.bytes, 4096 + 16, 9), (Bytes{2, 'a', 'b', 3, 'c', 'd', 'e', 1, 'f'}));
}

// Since the test derives the expected record length from the size of stored, stored must list the
// field's full width, padding included.
struct EncodingCase {
    const char *what;
    uint8_t type;
    Value value;
    Bytes stored;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const EncodingCase &c, std::ostream *out) { *out << c.what; }

class ValueEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(ValueEncoding, StoresTheValueBytesOfRecordOne) {
    const EncodingCase &c = GetParam();
    DatabaseDef database;
    database.fields = {FieldNamed("F", c.type)};
    database.blocks = {DataBlockDef{0, {{c.value}}, {}}};
    const BuiltDatabase built = Build(database);
    ASSERT_EQ(built.layout.recordLen, static_cast<int16_t>(8 + c.stored.size()));
    // The block is 1 KB with a single record, so a 2-byte date gives a record length of 10 and
    // values at 4096 + 1024 - 10 + 8 = 5118.
    const uint32_t values = built.layout.dataBlockPos[0] + 1024 - built.layout.recordLen + 8;
    EXPECT_EQ(Slice(built.bytes, values, c.stored.size()), c.stored);
}

// Pads to the 14 bytes a long text takes in the record. A longer head would be cut to 14, so pass
// at most that many.
Bytes LongTextBytes(std::initializer_list<uint8_t> head) {
    Bytes bytes(head);
    bytes.resize(14, 0);
    return bytes;
}

// An 11-byte long text fills its field exactly, 3 + 11 = 14, which leaves no zero after it. Null
// integers are stored as 0x8000, while null dates and texts are 0.
INSTANTIATE_TEST_SUITE_P(
    EveryType, ValueEncoding,
    testing::Values(
        EncodingCase{"number", kNumber, -2.0, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        EncodingCase{"null number", kNumber, Null{}, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
        EncodingCase{"raw number", kNumber, RawNumber{{1, 2, 3, 4, 5, 6, 0xF8, 0x7F}},
                     {1, 2, 3, 4, 5, 6, 0xF8, 0x7F}},
        EncodingCase{"date", kDate, uint16_t{0x1234}, {0x34, 0x12}},
        EncodingCase{"null date", kDate, Null{}, {0, 0}},
        EncodingCase{"integer", kInteger, int16_t{-2}, {0xFE, 0xFF}},
        EncodingCase{"null integer", kInteger, Null{}, {0x00, 0x80}},
        EncodingCase{"null text", kText, Null{}, {0, 0}},
        EncodingCase{"raw text offset", kText, RawWord{1}, {1, 0}},
        EncodingCase{"null long text", kLongText, Null{}, LongTextBytes({1, 0, 0, 0})},
        EncodingCase{"short long text", kLongText, std::string("hello"),
                     LongTextBytes({1, 0, 0, 'h', 'e', 'l', 'l', 'o', 0})},
        EncodingCase{"long text of 11 bytes", kLongText, std::string("abcdefghijk"),
                     Bytes{1, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}},
        EncodingCase{"long text block number", kLongText, RawWord{0x0123},
                     LongTextBytes({0x23, 0x01})},
        EncodingCase{"field without bytes", kNoValue, Null{}, {}},
        EncodingCase{"unknown type", 7, RawWord{0xBEEF}, {0xEF, 0xBE}},
        EncodingCase{"unknown type, no value", 7, Null{}, {0, 0}}),
    tests::NamedBy<&EncodingCase::what>());

// Long texts that are not inline each get a block behind the data blocks,
// numbered by its position / 512 and sized to hold length word and text.
TEST(LongTexts, OutsideTheRecordGoToBlocksOfTheirOwn) {
    // Each text leaves the record for a different reason: too long, placed in a block on request,
    // containing a zero byte, or one byte over the inline limit of 11. The last also needs a
    // larger block.
    const std::string threeHundred(300, 'x');
    // The explicit length keeps the bytes after the zero; without it the string would end at "a".
    const std::string withNul("a\0b", 3);
    const std::string twoThousand(2000, 'y');
    DatabaseDef database;
    database.fields = {FieldNamed("M", kLongText)};
    database.blocks = {DataBlockDef{0, {{threeHundred},
                                        {LongText{"short", LongText::Placement::Block}},
                                        {withNul},
                                        {std::string("twelve bytes")},
                                        {twoThousand}}, {}}};
    const BuiltDatabase built = Build(database);
    // The data block ends at 5120 and four 1 KB blocks follow. The last text needs 8 + 2000 bytes,
    // so its block is 2 KB.
    ASSERT_EQ(built.layout.longTextBlockPos,
              (std::vector<uint32_t>{5120, 6144, 7168, 8192, 9216}));
    EXPECT_EQ(built.layout.fileSize, 9216u + 2048u);

    // Must keep the order of the records above, since r picks the record, its block and its text
    // alike.
    const std::string texts[] = {threeHundred, "short", withNul, "twelve bytes", twoThousand};
    const uint32_t blockEnd = 4096 + 1024;
    for (size_t r = 0; r < 5; ++r) {
        const uint32_t block = built.layout.longTextBlockPos[r];
        // Records are 8 + 14 = 22 bytes. For r = 0 the values start at 5120 - 22 + 8 = 5106, and
        // the word there is 5120 / 512 = 10.
        const uint32_t values = blockEnd - static_cast<uint32_t>(r + 1) * 22 + 8;
        EXPECT_EQ(GetWord(built.bytes, values), block / 512) << r;
        EXPECT_EQ(GetWord(built.bytes, block + kBlockNumberOffset), block / 512) << r;
        EXPECT_EQ(GetWord(built.bytes, block + 6), texts[r].size()) << r;
        EXPECT_EQ(TextAt(built.bytes, block + 8, texts[r].size()), texts[r]) << r;
    }
    EXPECT_EQ(built.bytes[9216 + kBlockExponentOffset], 1);
}

}  // namespace
}  // namespace zazid::testkit
