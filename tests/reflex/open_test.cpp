// Opening a database: the host's file record, the field count limit, the
// field table and record length, the width records of the attribute block,
// and the chain of data blocks with its limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/case_names.h"
#include "tests/reflex/session.h"

namespace zazid::reflex_test {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::FieldDef;

// Checks what opening a database leaves behind: the result code, the host's file record, the field
// table and the index of data blocks. Tests describe a database, have it built into bytes, and
// often overwrite a word or byte at a position taken from the built layout. A Session then opens
// those bytes, and the test looks at its state. Where an open is refused, some tests go on to call
// section and read, which must still send a complete but empty sequence.
FieldDef Field(uint8_t type, uint8_t width = 10, std::string name = "F") {
    FieldDef field;
    field.name = std::move(name);
    field.type = type;
    field.width = width;
    return field;
}

// A count of 251 makes the second image one that the open refuses. The result of open() is left
// unchecked here, since the record must be the same for both images.
TEST(FileRecord, IsFilledWhateverTheResult) {
    BuiltDatabase refused = testkit::Build(Fields({Field(testkit::kText)}));
    testkit::PutWord(refused.bytes, refused.layout.fieldBlockPos + testkit::kFieldCountOffset, 251);
    for (const auto &bytes : {testkit::Build(Fields({Field(testkit::kText)})).bytes, refused.bytes}) {
        Session session(bytes);
        // The fill value makes untouched bytes visible: bytes 8 to 23 must still hold 0xAB
        // afterwards, while those before and after them are written.
        std::memset(&session.fileRecord, 0xAB, sizeof session.fileRecord);
        session.open();
        const auto *record = reinterpret_cast<const uint8_t *>(&session.fileRecord);
        const uint8_t format[] = {0x7A, 0, 0, 0, 0, 1, 1, 0};
        EXPECT_EQ(std::memcmp(record, format, sizeof format), 0);
        for (int i = 8; i < 24; ++i) EXPECT_EQ(record[i], 0xAB) << "byte " << i;
        // The 20 bytes are the 19 characters of the name and its closing NUL.
        EXPECT_EQ(std::memcmp(record + 24, "Reflex 2.0 Database", 20), 0);
    }
}

TEST(FieldCount, AtMost250FieldsAreAccepted) {
    // The image really holds 250 entries, so every accepted count in the cases below has entries
    // behind it. Only the count word changes from case to case.
    std::vector<FieldDef> fields(250, Field(testkit::kInteger));
    BuiltDatabase built = testkit::Build(Fields(fields));
    const uint32_t countPos = built.layout.fieldBlockPos + testkit::kFieldCountOffset;
    const struct {
        uint16_t count;
        int32_t result;
    } cases[] = {{250, RFX_OPEN_OK}, {251, RFX_OPEN_TOO_LARGE}, {0x7FFF, RFX_OPEN_TOO_LARGE},
                 {0x8000, RFX_OPEN_TOO_LARGE}, {0xFFFF, RFX_OPEN_TOO_LARGE}, {0, RFX_OPEN_OK}};
    // Counts 0x8000 and 0xFFFF are negative as signed words and would pass a signed test for "at
    // most 250", yet they must be refused. An accepted count of 250 integers gives 8 + 2 x 250 =
    // 508 bytes, and a count of 0 leaves just the 8.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        testkit::PutWord(built.bytes, countPos, c.count);
        Session session(built.bytes);
        EXPECT_EQ(session.open(), c.result);
        if (c.result == RFX_OPEN_OK) {
            EXPECT_EQ(session.state().fieldCount, c.count);
            EXPECT_EQ(session.state().recordLen, 8 + 2 * c.count);
        }
    }
}

TEST(FieldTable, RecordLengthCountsEachTypesBytes) {
    Session session(Fields({Field(testkit::kNumber), Field(testkit::kLongText),
                            Field(testkit::kText), Field(testkit::kDate),
                            Field(testkit::kInteger), Field(testkit::kNoValue), Field(99)}));
    session.openOk();
    // After the fixed 8 bytes the terms follow the fields in order: number 8, long text 14, text,
    // date and integer 2 each, no value 0, and the unknown type 99 again 2, in all 38. A wrong
    // size for one type would misplace every field behind it.
    EXPECT_EQ(session.state().recordLen, 8 + 8 + 14 + 2 + 2 + 2 + 0 + 2);
    const uint8_t types[] = {2, 33, 1, 3, 18, 0, 99};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(session.state().fields[i].type, types[i]);
    // The entry behind the last field has type 0, and type 99 before it is kept as stored.
    EXPECT_EQ(session.state().fields[7].type, 0);
}

TEST(FieldTable, DisplayBytesAreTaken) {
    FieldDef field = Field(testkit::kNumber, 17);
    field.format = '#';
    field.flags = 3;
    field.align = 2;
    // The field stands second so that its bytes are found only if the walk steps correctly over
    // the first entry. Its format, flags, width and alignment all differ, so swapped bytes would
    // show.
    Session session(Fields({Field(testkit::kText), field}));
    session.openOk();
    const RfxField &read = session.state().fields[1];
    EXPECT_EQ(read.format, '#');
    EXPECT_EQ(read.flags, 3);
    EXPECT_EQ(read.width, 17);
    EXPECT_EQ(read.align, 2);
}

// Width records of the attribute block replace the widths of the fields
// they name; other records before them are stepped over by their length.
struct WidthCase {
    const char *what;
    // Each is a marker and a length in bytes; the length is what leads to the next record.
    std::vector<testkit::OtherAttribute> others;
    // Each is a field number and its new width.
    std::vector<testkit::WidthOverride> widths;
    std::vector<int16_t> expected;  // widths of fields 0 to 3
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const WidthCase &c, std::ostream *out) { *out << c.what; }

// All cases start from widths 10, 11, 12 and 13, so {0, 40} and {2, 42} give 40, 11, 42, 13. A
// length of 0 would never advance the search and a negative one would lead it backwards, which is
// why both must end it with the widths unchanged.
const WidthCase kWidthCases[] = {
    {"no attribute records", {}, {}, {10, 11, 12, 13}},
    {"fields 0 and 2", {}, {{0, 40}, {2, 42}}, {40, 11, 42, 13}},
    {"after other records", {{0x0101, 10}, {0x0505, 24}}, {{3, 99}}, {10, 11, 12, 99}},
    {"field numbers past the table are ignored", {}, {{1, 7}, {4, 1}, {255, 2}},
     {10, 7, 12, 13}},
    {"a record of length 0 ends the search", {{0x0101, 0}}, {{0, 50}}, {10, 11, 12, 13}},
    {"a negative length ends the search", {{0x0101, -4}}, {{0, 50}}, {10, 11, 12, 13}},
    {"the last width record wins", {}, {{1, 5}, {1, 6}}, {10, 6, 12, 13}},
    {"a record reaching past the first page", {{0x0101, 1010}}, {{2, 77}}, {10, 11, 77, 13}},
};

class WidthRecords : public testing::TestWithParam<WidthCase> {};

TEST_P(WidthRecords, ReplaceTheWidthsTheyName) {
    const WidthCase &c = GetParam();
    DatabaseDef database = Fields({Field(testkit::kText, 10), Field(testkit::kText, 11),
                                   Field(testkit::kText, 12), Field(testkit::kText, 13)});
    database.otherAttributes = c.others;
    database.widths = c.widths;
    // Exponent 1 gives 2 KB, leaving room for the record of 1010 bytes and the width record behind
    // it.
    database.attrBlockExponent = 1;
    Session session(database);
    session.openOk();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(session.state().fields[i].width, c.expected[i]) << i;
}

// The test names are made from what, and GoogleTest needs them unique within the suite, so a new
// case needs a text of its own.
INSTANTIATE_TEST_SUITE_P(Attributes, WidthRecords, testing::ValuesIn(kWidthCases),
                         tests::NamedBy<&WidthCase::what>());

TEST(WidthRecordsAcrossPages, EveryFieldGetsItsWidth) {
    // 250 width records of 10 bytes run over two page boundaries of the
    // attribute block. A record of another kind before them, of length 10
    // to 19, shifts them so that every placement against the boundaries
    // occurs, a record ending on the byte before a boundary among them.
    std::vector<FieldDef> fields(250, Field(testkit::kInteger, 1));
    // The value 9 stands for no record in front. Lengths 10 to 19 cover all ten remainders of the
    // 10-byte width records.
    for (int16_t leadIn = 9; leadIn <= 19; ++leadIn) {
        SCOPED_TRACE(leadIn);
        DatabaseDef database = Fields(fields);
        if (leadIn > 9) database.otherAttributes = {{0x0101, leadIn}};
        for (int i = 0; i < 250; ++i) {
            // XOR with a constant maps each field number to a different width, so a width given to
            // the wrong field is noticed: field 3 gets 89 and field 90 gets 0.
            database.widths.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x5A)});
        }
        Session session(database);
        session.openOk();
        for (int i = 0; i < 250; ++i) {
            EXPECT_EQ(session.state().fields[i].width, i ^ 0x5A) << "field " << i;
        }
    }
}

TEST(WidthRecordsMissing, WidthsStayAsTheFieldTableGaveThem) {
    // No attribute block (the header names 0xFFFF), and one whose first
    // record has marker 0.
    DatabaseDef without = Fields({Field(testkit::kText, 21)});
    without.withAttributeBlock = false;
    DatabaseDef ended = Fields({Field(testkit::kText, 21)});
    ended.otherAttributes = {{0, 10}};
    // This record lies behind the one with marker 0. Its width of 3 must not arrive, although the
    // length of 10 would lead to it.
    ended.widths = {{0, 3}};
    for (const DatabaseDef &database : {without, ended}) {
        Session session(database);
        session.openOk();
        EXPECT_EQ(session.state().fields[0].width, 21);
    }
}

TEST(DataChain, EntriesFollowTheChainAndTheIndexEndsWithAZeroEntry) {
    DatabaseDef database = Fields({Field(testkit::kInteger)});
    // Exponents 0, 2 and 1 become spans of 1, 4 and 2 KB. The last block has no records but still
    // gets an index entry, so a record count of 0 alone does not mark the end of the index.
    database.blocks = {{0, {{int16_t{1}}}, std::nullopt},
                       {2, {{int16_t{2}}, {int16_t{3}}}, std::nullopt},
                       {1, {}, std::nullopt}};
    BuiltDatabase built = testkit::Build(database);
    Session session(built.bytes);
    session.openOk();
    const RfxState &state = session.state();
    ASSERT_EQ(state.indexCount, 3);
    const int16_t spans[] = {1, 4, 2};
    const int16_t counts[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state.index[i].pos, static_cast<int32_t>(built.layout.dataBlockPos[i]));
        EXPECT_EQ(state.index[i].spanKB, spans[i]);
        EXPECT_EQ(state.index[i].recCount, counts[i]);
    }
    EXPECT_EQ(state.index[3].pos, 0);
    EXPECT_EQ(state.index[3].recCount, 0);
    EXPECT_EQ(state.index[3].spanKB, 0);
    // A fresh open stands before the first record of the first entry, with the stream already at
    // that block.
    EXPECT_EQ(state.curBlock, 0);
    EXPECT_EQ(state.recInBlock, 0);
    EXPECT_EQ(state.nextPos, 0u);
    EXPECT_EQ(session.tell(), built.layout.dataBlockPos[0]);
}

// Each block is 1 KB and holds one record, whose value is the block's place in the chain.
DatabaseDef ChainOf(int blocks) {
    DatabaseDef database = Fields({Field(testkit::kInteger)});
    for (int b = 0; b < blocks; ++b) {
        database.blocks.push_back({0, {{static_cast<int16_t>(b)}}, std::nullopt});
    }
    return database;
}

TEST(DataChain, HoldsAtMost99Blocks) {
    Session ninetyNine(ChainOf(99));
    EXPECT_EQ(ninetyNine.open(), RFX_OPEN_OK);
    EXPECT_EQ(ninetyNine.state().indexCount, 99);
    Session hundred(ChainOf(100));
    EXPECT_EQ(hundred.open(), RFX_OPEN_TOO_LARGE);
    // A refused open leaves no entries, not the first 99 of them.
    EXPECT_EQ(hundred.state().indexCount, 0);
}

// Damaged chains: each is refused, none is walked for ever.
TEST(DataChain, DamagedChainsAreRefused) {
    const BuiltDatabase built = testkit::Build(ChainOf(3));
    const testkit::Layout &layout = built.layout;
    const struct {
        const char *what;
        uint32_t pos;
        uint16_t word;
        // The exponent is a single byte, and writing a whole word there would also change the byte
        // after it.
        bool isByte;
    } cases[] = {
        {"a circle back to the first block", layout.dataBlockPos[2] + testkit::kBlockNextOffset,
         layout.dataBlockNumber[0], false},
        {"a block that links to itself", layout.dataBlockPos[1] + testkit::kBlockNextOffset,
         layout.dataBlockNumber[1], false},
        {"a next block no block carries", layout.dataBlockPos[1] + testkit::kBlockNextOffset,
         0x7777, false},
        {"a data block of exponent 15", layout.dataBlockPos[1] + testkit::kBlockExponentOffset,
         15, true},
        {"a data block of exponent 16", layout.dataBlockPos[2] + testkit::kBlockExponentOffset,
         16, true},
        {"a data block of exponent 255", layout.dataBlockPos[0] + testkit::kBlockExponentOffset,
         255, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case damages its own copy, so an earlier change cannot be the cause of a later
        // refusal.
        std::vector<uint8_t> bytes = built.bytes;
        if (c.isByte) {
            testkit::PutByte(bytes, c.pos, static_cast<uint8_t>(c.word));
        } else {
            testkit::PutWord(bytes, c.pos, c.word);
        }
        Session session(bytes);
        EXPECT_EQ(session.open(), RFX_OPEN_TOO_LARGE);
        // After a refusal, section sends its frame without any field and read goes straight to the
        // end-of-data break.
        session.section();
        session.read();
        EXPECT_EQ(session.take(),
                  "sectionkind 2 0 0\nbeginfields\nendfields\nsectionattr 84 2415020 0 0\n"
                  "break 2 0x00000000\n");
    }
}

TEST(DataChain, AFileCutShortIsRefusedOrReadSafely) {
    // Cutting the file anywhere never reads outside it: the open is refused
    // or the records that are left are read with the end of the data as 0xFF.
    DatabaseDef database = Fields({Field(testkit::kText), Field(testkit::kLongText)});
    // The text of 200 bytes is too long for the 11 that fit inside a record, so it lies in a block
    // of its own and a cut can remove it while the record remains.
    database.blocks = {{0, {{std::string("abc"), testkit::LongText{std::string(200, 'x')}}},
                        std::nullopt},
                       {0, {{std::string("de"), testkit::LongText{"short"}}}, std::nullopt}};
    const BuiltDatabase built = testkit::Build(database);
    // The step of 61 shares no factor with the 1024-byte pages, so the cuts fall at changing
    // places within them. Size 0 tries an empty file.
    for (uint32_t size = 0; size <= built.layout.fileSize; size += 61) {
        SCOPED_TRACE(size);
        Session session(std::vector<uint8_t>(built.bytes.begin(), built.bytes.begin() + size));
        const int32_t result = session.open();
        EXPECT_TRUE(result == RFX_OPEN_OK || result == RFX_OPEN_TOO_LARGE);
        session.section();
        session.read();
        ASSERT_FALSE(session.host.calls.empty());
        // However much is missing, read must finish with the end-of-data break, since that is how
        // the host learns that nothing more follows.
        EXPECT_EQ(session.host.calls.back().id, SO_RTN_BREAK);
        EXPECT_EQ(session.host.calls.back().args[0], SO_BREAK_END_OF_DATA);
    }
}

}  // namespace
}  // namespace zazid::reflex_test
