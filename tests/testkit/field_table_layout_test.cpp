// Where the field-definition entries land, around the first page boundary of
// a field-definition block at 2048 (the boundary is at 3072, and the 6 bytes
// behind it belong to no entry).
#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "testkit/database_builder.h"
#include "tests/case_names.h"

namespace zazid::testkit {
namespace {

// A stretch of the name and the absolute position in the built database where it must stand. The
// bytes are compared as a C string, so a name holding a NUL could not be checked this way.
struct NameRun {
    uint32_t pos;
    const char *bytes;
};

// The first entry starts at 2067, so precedingEntryLength decides where the probe lands: 993 puts
// it at 2067 + 993 = 3060. An empty name has no runs, and a name cut by the boundary has two.
struct EntryCase {
    const char *what;
    int precedingEntryLength;  // 0: the entry is the first one
    const char *name;
    uint32_t entryPos;
    std::vector<NameRun> nameRuns;
    uint32_t typePos;  // format, flags, width and alignment at +5 to +8
    uint32_t nextEntryPos;
};

// GoogleTest finds this through the type's namespace and shows the label; without it a failure
// would print the struct's raw bytes.
void PrintTo(const EntryCase &c, std::ostream *out) { *out << c.what; }

class FieldEntryPlacement : public testing::TestWithParam<EntryCase> {};

TEST_P(FieldEntryPlacement, PutsEachByteWhereBothWalksReadIt) {
    const EntryCase &c = GetParam();
    DatabaseDef database;
    if (c.precedingEntryLength > 0) database.fields.push_back(FieldOfEntryLength(c.precedingEntryLength));
    FieldDef probe = FieldNamed(c.name, kNumber);
    // Four different values, so that two of these bytes swapped in the entry would show.
    probe.format = '#';
    probe.flags = 3;
    probe.width = 12;
    probe.align = 2;
    database.fields.push_back(probe);
    // Gives the probe a successor, whose start tells where the probe's entry ended.
    database.fields.push_back(FieldNamed("Z"));
    const BuiltDatabase built = Build(database);
    const std::vector<uint8_t> &bytes = built.bytes;
    const size_t probeIndex = database.fields.size() - 2;

    ASSERT_EQ(built.layout.fieldEntryPos[probeIndex], c.entryPos);
    // The stored length leaves out the 6 bytes skipped at the boundary: the ten-letter name at
    // 3060 stores 26, yet the next entry starts at 3092, 32 bytes on.
    EXPECT_EQ(GetWord(bytes, c.entryPos), 16 + std::string(c.name).size());
    EXPECT_EQ(GetWord(bytes, c.entryPos + 3), std::string(c.name).size());
    for (const NameRun &run : c.nameRuns) {
        EXPECT_EQ(TextAt(bytes, run.pos, std::string(run.bytes).size()), run.bytes) << run.pos;
    }
    EXPECT_EQ(bytes[c.typePos], kNumber);
    EXPECT_EQ(bytes[c.typePos + 5], '#');
    EXPECT_EQ(bytes[c.typePos + 6], 3);
    EXPECT_EQ(bytes[c.typePos + 7], 12);
    EXPECT_EQ(bytes[c.typePos + 8], 2);
    EXPECT_EQ(built.layout.fieldEntryPos[probeIndex + 1], c.nextEntryPos);
    EXPECT_EQ(GetWord(bytes, c.nextEntryPos), 17);
}

// Away from the boundary the type byte stands at entry + 7 + name length and the next entry at
// entry + 16 + name length: for ABC at 2067 that is 2077 and 2086. An entry that meets the
// boundary on its way has 6 added to both.
INSTANTIATE_TEST_SUITE_P(
    AroundThePageBoundary, FieldEntryPlacement,
    testing::Values(
        EntryCase{"first entry, empty name", 0, "", 2067, {}, 2074, 2083},
        EntryCase{"name before the boundary", 0, "ABC", 2067, {{2072, "ABC"}}, 2077, 2086},
        EntryCase{"name across the boundary", 993, "ABCDEFGHIJ", 3060,
                  {{3065, "ABCDEFG"}, {3078, "HIJ"}}, 3083, 3092},
        EntryCase{"name ends just before the boundary, type behind it", 981,
                  "ABCDEFGHIJKLMNOPQRS", 3048, {{3053, "ABCDEFGHIJKLMNOPQRS"}}, 3080, 3089},
        EntryCase{"last name byte would fall on the boundary", 981, "ABCDEFGHIJKLMNOPQRST",
                  3048, {{3053, "ABCDEFGHIJKLMNOPQRS"}, {3078, "T"}}, 3081, 3090},
        // Read from the boundary itself; its type byte lies past the boundary
        // and moves, and the entry with it.
        EntryCase{"entry starts on the boundary", 1005, "X", 3072, {{3077, "X"}}, 3086, 3095},
        EntryCase{"entry would start one past the boundary", 1006, "X", 3079, {{3084, "X"}},
                  3087, 3096},
        EntryCase{"entry head straddles the boundary", 1002, "XY", 3069, {{3074, "XY"}}, 3084,
                  3093}),
    tests::NamedBy<&EntryCase::what>());

TEST(FieldTable, ManyFieldsGrowTheBlockAndCountInTheHeader) {
    DatabaseDef database;
    // Ten names of two characters, 90 of three and 150 of four take 180 + 1710 + 3000 = 4890
    // bytes.
    for (int i = 0; i < 250; ++i) database.fields.push_back(FieldNamed("F" + std::to_string(i)));
    const BuiltDatabase built = Build(database);
    const uint32_t block = built.layout.fieldBlockPos;
    EXPECT_EQ(GetWord(built.bytes, block + kFieldCountOffset), 250);
    // 250 entries of 18 to 20 bytes need more than 4 KB.
    EXPECT_EQ(built.bytes[block + kBlockExponentOffset], 3);
    EXPECT_EQ(built.layout.attrBlockPos, block + 8192);
    // The last name, F249, has four characters, so its entry is 20 bytes long and has to end
    // inside the block.
    EXPECT_LT(built.layout.fieldEntryPos.back() + 20, block + 8192);
}

TEST(FieldTable, LongNamesAreStoredWholeAndCountedInTheEntryLength) {
    DatabaseDef database;
    database.fields = {FieldNamed(std::string(300, 'n')), FieldNamed("B")};
    const BuiltDatabase built = Build(database);
    const uint32_t first = built.layout.fieldEntryPos[0];
    // 16 + 300. Both this and the name length pass 255, so a count kept in one byte would fail
    // here.
    EXPECT_EQ(GetWord(built.bytes, first), 316);
    EXPECT_EQ(GetWord(built.bytes, first + 3), 300);
    EXPECT_EQ(TextAt(built.bytes, first + 5, 300), std::string(300, 'n'));
    EXPECT_EQ(built.layout.fieldEntryPos[1], first + 316);
}

}  // namespace
}  // namespace zazid::testkit
