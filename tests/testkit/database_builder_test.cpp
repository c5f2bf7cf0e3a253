// The file as a whole: header words, block order and numbering, the data
// chain, and the descriptions the builder refuses.
#include "testkit/database_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "builder_test_support.h"

namespace zazid::testkit {
namespace {

// The header lies before this position. Divided by 512 it gives 4, the number of the first block.
constexpr uint32_t kFirstBlock = 2048;

// Walks the blocks from 2048 as the reader's lookup does and returns the
// position of the block numbered wanted, or 0 when none is.
uint32_t FindBlock(const std::vector<uint8_t> &bytes, uint16_t wanted) {
    // A block that is found lies at 2048 or later, so a result of 0 can't be confused with a
    // position.
    uint32_t pos = kFirstBlock;
    while (pos + 4 <= bytes.size()) {
        // The first match wins. If two blocks shared a number, the later one could never be
        // reached, which is why the numbers must be unique.
        if (GetWord(bytes, pos + kBlockNumberOffset) == wanted) return pos;
        // The size comes from the block's own exponent: 0 steps 1 KB, 1 steps 2 KB, 14 steps 16
        // MB. One wrong exponent would make the walk miss the blocks behind it.
        pos += 1024u << bytes[pos + kBlockExponentOffset];
    }
    return 0;
}

// The data blocks in chain order, following each block's next number.
std::vector<uint32_t> FollowDataChain(const std::vector<uint8_t> &bytes) {
    std::vector<uint32_t> chain;
    uint16_t number = GetWord(bytes, kHeaderFirstDataBlock);
    // Number 0 ends a chain. The limit ends the walk on a circular one, which then returns 201
    // positions, so chains compared in full must stay within that length.
    while (number != 0 && chain.size() <= 200) {
        const uint32_t pos = FindBlock(bytes, number);
        // A number without a block ends the chain early, so the result is shorter than the
        // layout's list and a comparison with it fails.
        if (pos == 0) break;
        chain.push_back(pos);
        number = GetWord(bytes, pos + kBlockNextOffset);
    }
    return chain;
}

// The description has no data blocks and keeps the default attribute block, so the first data
// block lands at 4096. With its one text field a record takes 8 + 2 = 10 bytes.
DatabaseDef OneTextField() {
    DatabaseDef database;
    database.fields = {FieldNamed("NAME")};
    return database;
}

TEST(DatabaseBuilder, LaysHeaderAndContiguousBlocksNumberedByPosition) {
    DatabaseDef database = OneTextField();
    database.blocks = {DataBlockDef{0, {{std::string("a")}}, {}},
                       DataBlockDef{1, {{std::string("b")}, {Null{}}}, {}}};
    const BuiltDatabase built = Build(database);
    const Layout &layout = built.layout;

    // Blocks follow each other without gaps: 1 KB of field definitions, 1 KB of attributes, a 1 KB
    // data block, then one of 2 KB because its exponent is 1.
    EXPECT_EQ(layout.fieldBlockPos, 2048u);
    EXPECT_EQ(layout.attrBlockPos, 3072u);
    EXPECT_EQ(layout.dataBlockPos, (std::vector<uint32_t>{4096, 5120}));
    EXPECT_EQ(layout.fileSize, 5120u + 2048u);
    EXPECT_EQ(built.bytes.size(), layout.fileSize);

    // Numbers are positions divided by 512: 2048 gives 4, 3072 gives 6 and 4096 gives 8.
    EXPECT_EQ(GetWord(built.bytes, kHeaderFieldBlock), 4);
    EXPECT_EQ(GetWord(built.bytes, kHeaderAttrBlock), 6);
    EXPECT_EQ(GetWord(built.bytes, kHeaderFirstDataBlock), 8);
    EXPECT_EQ(layout.dataBlockNumber, (std::vector<uint16_t>{8, 10}));

    EXPECT_EQ(GetWord(built.bytes, 4096 + kBlockNumberOffset), 8);
    EXPECT_EQ(built.bytes[5120 + kBlockExponentOffset], 1);
    EXPECT_EQ(GetWord(built.bytes, 4096 + kBlockRecCountOffset), 1);
    EXPECT_EQ(GetWord(built.bytes, 5120 + kBlockRecCountOffset), 2);
    // The first block names the second by number, 5120 / 512 = 10; the last holds 0 to end the
    // chain.
    EXPECT_EQ(GetWord(built.bytes, 4096 + kBlockNextOffset), 10);
    EXPECT_EQ(GetWord(built.bytes, 5120 + kBlockNextOffset), 0);
}

TEST(DatabaseBuilder, WritesOneEmptyDataBlockWhenNoneIsGiven) {
    const BuiltDatabase built = Build(OneTextField());
    ASSERT_EQ(built.layout.dataBlockPos.size(), 1u);
    EXPECT_EQ(GetWord(built.bytes, built.layout.dataBlockPos[0] + kBlockRecCountOffset), 0);
    // Even a database without records has a first data block that the header's number leads to,
    // and its next number ends the chain at once.
    EXPECT_EQ(FollowDataChain(built.bytes), built.layout.dataBlockPos);
}

TEST(DatabaseBuilder, WithoutAttributeBlockTheHeaderNamesNoBlock) {
    DatabaseDef database = OneTextField();
    database.withAttributeBlock = false;
    const BuiltDatabase built = Build(database);
    // 0xFFFF stands for no attribute block. The data block moves up into the space, to 3072, so
    // positions computed for the default layout don't apply here.
    EXPECT_EQ(GetWord(built.bytes, kHeaderAttrBlock), 0xFFFF);
    EXPECT_EQ(built.layout.dataBlockPos, std::vector<uint32_t>{3072});
}

TEST(DatabaseBuilder, RecordCountCanBeOverridden) {
    DatabaseDef database = OneTextField();
    // The count word takes the override instead of the number of records laid out, here one. As an
    // unsigned word, -3 reads as 0xFFFD.
    database.blocks = {DataBlockDef{0, {{Null{}}}, int16_t{-3}}};
    const BuiltDatabase built = Build(database);
    EXPECT_EQ(GetWord(built.bytes, built.layout.dataBlockPos[0] + kBlockRecCountOffset), 0xFFFD);
}

TEST(DatabaseBuilder, HundredDataBlocksFormOneChainThatCanBeClosedIntoACircle) {
    DatabaseDef database = OneTextField();
    database.blocks.assign(100, DataBlockDef{0, {{std::string("x")}}, {}});
    BuiltDatabase built = Build(database);
    EXPECT_EQ(FollowDataChain(built.bytes), built.layout.dataBlockPos);

    // Index 99 is the last block, which now leads back to the 51st. The walk passes all 100
    // blocks, then repeats the last 50 until its limit, so a length over 100 shows the circle.
    SetNextDataBlock(built, 99, built.layout.dataBlockNumber[50]);
    EXPECT_GT(FollowDataChain(built.bytes).size(), 100u);
}

// Past 16 MB a block's position / 512 no longer fits a signed 16-bit
// number; the blocks there still get numbers of their own.
TEST(DatabaseBuilder, BlocksPastSixteenMegabytesKeepUniqueFindableNumbers) {
    DatabaseDef database = OneTextField();
    // Exponent 14 makes the first block 16 MB, so the second starts at 4096 + 16777216. Divided by
    // 512 that is 32776, above the signed maximum of 32767.
    database.blocks = {DataBlockDef{14, {}, {}}, DataBlockDef{0, {}, {}}, DataBlockDef{0, {}, {}}};
    const BuiltDatabase built = Build(database);
    const std::vector<uint16_t> &numbers = built.layout.dataBlockNumber;
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0], 4096 / 512);
    // 0xFFFF is what the header stores for no attribute block, so a data block must not carry it;
    // 0xFEFF is kept out as well.
    for (uint16_t number : {numbers[1], numbers[2]}) {
        EXPECT_GE(number, 0x8000);
        EXPECT_NE(number, 0xFEFF);
        EXPECT_NE(number, 0xFFFF);
    }
    EXPECT_NE(numbers[1], numbers[2]);
    // Following the chain looks each number up from 2048 onwards, so this passes only if the
    // numbers past 16 MB lead to the right blocks.
    EXPECT_EQ(FollowDataChain(built.bytes), built.layout.dataBlockPos);

    // A long text there could not be found from 512 x its number.
    database.fields = {FieldNamed("MEMO", kLongText)};
    // The other two blocks hold no records, so changing the field's type leaves this long text as
    // the one value to lay out.
    database.blocks[2].records = {{LongText{"held in a block", LongText::Placement::Block}}};
    EXPECT_THROW(Build(database), std::invalid_argument);
}

TEST(DatabaseBuilder, RefusesDescriptionsThatCannotBeLaidOut) {
    // Gives a database of one field and one record in a 1 KB block. The cases start from it and
    // change one thing, so that the refusal comes from that change.
    const auto withRecord = [](uint8_t type, Value value) {
        DatabaseDef database;
        database.fields = {FieldNamed("F", type)};
        database.blocks = {DataBlockDef{0, {{std::move(value)}}, {}}};
        return database;
    };
    struct Case {
        // A failure is reported with what, as the cases share one EXPECT_THROW line.
        const char *what;
        std::function<DatabaseDef()> make;
    };
    // The length cases sit one past their limits: 256 bytes don't fit a length byte, 12 exceed the
    // inline 11, and 32768 exceed 32767.
    const Case cases[] = {
        {"double in a text field", [&] { return withRecord(kText, 1.5); }},
        {"string in a number field", [&] { return withRecord(kNumber, std::string("1")); }},
        {"integer in a date field", [&] { return withRecord(kDate, int16_t{1}); }},
        {"value in a field without bytes", [&] { return withRecord(kNoValue, int16_t{1}); }},
        {"text over 255 bytes", [&] { return withRecord(kText, std::string(256, 'x')); }},
        {"inline long text over 11 bytes",
         [&] { return withRecord(kLongText, LongText{std::string(12, 'x'), LongText::Placement::Inline}); }},
        {"long text over 32767 bytes",
         [&] { return withRecord(kLongText, std::string(32768, 'x')); }},
        {"too few values",
         [&] {
             DatabaseDef database = withRecord(kText, Null{});
             database.fields.push_back(FieldNamed("G"));
             return database;
         }},
        {"more records than the block holds",
         [&] {
             DatabaseDef database = withRecord(kInteger, int16_t{1});
             // Records are 8 + 2 = 10 bytes, so 100 of them end at 16 + 1000 = 1016 of 1024, and
             // the 101st would need 1026.
             database.blocks[0].records.assign(101, Record{int16_t{1}});
             return database;
         }},
        {"widths without attribute block",
         [&] {
             DatabaseDef database = withRecord(kText, Null{});
             database.withAttributeBlock = false;
             database.widths = {{0, 5}};
             return database;
         }},
        // An entry two bytes before the first boundary whose 1185-byte name
        // reaches the second: the open moves the next entry 6 bytes further
        // than the name walk, and the third entry's bytes collide.
        {"field table walks that part",
         [&] {
             DatabaseDef database = withRecord(kText, Null{});
             database.fields = {FieldNamed(std::string(987, 'a')),
                                FieldNamed(std::string(1185, 'b')), FieldNamed("ABCDEFGHIJ")};
             // The record has one value for what are now three fields. Left in, it would be
             // refused for too few values and the field table would go untested.
             database.blocks.clear();
             return database;
         }},
        {"data block exponent 15",
         [&] {
             DatabaseDef database = withRecord(kText, Null{});
             // One above the 14 that the test on blocks past 16 MB builds successfully.
             database.blocks[0].exponent = 15;
             return database;
         }},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(Build(c.make()), std::invalid_argument) << c.what;
    }
}

// A 1 KB block of 10-byte records holds 100: 16 header bytes + 100 x 10.
TEST(SplitIntoBlocks, FillsEachBlockWithAsManyRecordsAsFit) {
    const std::vector<FieldDef> integers = {FieldNamed("N", kInteger)};
    const std::vector<DataBlockDef> blocks =
        SplitIntoBlocks(integers, std::vector<Record>(250, Record{int16_t{7}}), 0);
    // A 101st record would end at 1026, past the block's 1024 bytes, so it opens the next block.
    // The last block takes the remaining 50.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].records.size(), 100u);
    EXPECT_EQ(blocks[1].records.size(), 100u);
    EXPECT_EQ(blocks[2].records.size(), 50u);
    EXPECT_EQ(blocks[0].exponent, 0);
}

TEST(SplitIntoBlocks, CountsTextsAndKeepsTheirOffsetsBelow32768) {
    // Texts of "abc" take 4 bytes each beside a 10-byte slot: 16 + 72 x 14
    // = 1024.
    const std::vector<FieldDef> texts = {FieldNamed("T")};
    // The 72 records fill the block to its last byte. The 73rd is there to show the limit, as it
    // would need 14 bytes more.
    EXPECT_EQ(SplitIntoBlocks(texts, std::vector<Record>(73, Record{std::string("abc")}), 0)[0]
                  .records.size(),
              72u);

    // 64 KB blocks would hold 246 records of 255-byte texts, but only 128
    // texts start below offset 32768 (16 + 127 x 256 = 32528).
    const std::vector<DataBlockDef> large =
        SplitIntoBlocks(texts, std::vector<Record>(200, Record{std::string(255, 't')}), 6);
    // The 129th text would start at 16 + 128 x 256 = 32784, so the split closes the block though
    // about half of its 64 KB is free. The other 72 records go to the second block.
    ASSERT_EQ(large.size(), 2u);
    EXPECT_EQ(large[0].records.size(), 128u);

    // Building the split blocks checks that both sides agree on the layout: the 128th text must
    // really be written at the offset the split allowed for.
    DatabaseDef database;
    database.fields = texts;
    database.blocks = large;
    const BuiltDatabase built = Build(database);
    const uint32_t blockEnd = built.layout.dataBlockPos[0] + (1024u << 6);
    // Slots run down from the block's end, so record 128 starts 128 x 10 bytes below it. Its text
    // offset follows the record's prefix.
    const uint32_t lastSlot = blockEnd - 128u * 10u;
    EXPECT_EQ(GetWord(built.bytes, lastSlot + kRecordPrefix), 16 + 127 * 256);
}

TEST(SplitIntoBlocks, RefusesARecordThatNoBlockCanHold) {
    const std::vector<FieldDef> texts(4, FieldNamed("T"));
    // Each text is within the 255-byte limit, but together they need 16 + 16 + 4 x 256 = 1056
    // bytes, more than an empty 1 KB block has. Opening another block wouldn't help, so the split
    // must throw.
    const Record record(4, Value{std::string(255, 'x')});
    EXPECT_THROW(SplitIntoBlocks(texts, {record}, 0), std::invalid_argument);
}

TEST(PatchHelpers, RefuseToWriteOrReadPastTheEnd) {
    std::vector<uint8_t> bytes(4, 0);
    // Offset 2 is the last at which a word fits in 4 bytes. At 3 its second byte would fall
    // outside, and a single byte at 4 is already past the end.
    PutWord(bytes, 2, 0x1234);
    EXPECT_EQ(GetWord(bytes, 2), 0x1234);
    EXPECT_THROW(PutWord(bytes, 3, 1), std::out_of_range);
    EXPECT_THROW(PutByte(bytes, 4, 1), std::out_of_range);
    EXPECT_THROW(GetWord(bytes, 3), std::out_of_range);
}

}  // namespace
}  // namespace zazid::testkit
