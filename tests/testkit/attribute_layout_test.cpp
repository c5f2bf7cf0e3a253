// Where the attribute records land in an attribute block at 3072 (after a
// 1 KB field-definition block); its first page boundary is at offset 1024.
#include <gtest/gtest.h>

#include <stdexcept>

#include "builder_test_support.h"
#include "testkit/database_builder.h"
#include "tests/case_names.h"

namespace zazid::testkit {
namespace {

constexpr uint16_t kWidthMarker = 770;

BuiltDatabase BuildWithAttributes(std::vector<OtherAttribute> others,
                                  std::vector<WidthOverride> widths) {
    DatabaseDef database;
    database.fields = {FieldNamed("A"), FieldNamed("B")};
    database.otherAttributes = std::move(others);
    database.widths = std::move(widths);
    return Build(database);
}

void ExpectWidthRecord(const BuiltDatabase &built, uint32_t offset, uint8_t field, uint8_t width) {
    const uint32_t at = built.layout.attrBlockPos + offset;
    EXPECT_EQ(GetWord(built.bytes, at), kWidthMarker) << offset;
    EXPECT_EQ(built.bytes[at + 4], field) << offset;
    EXPECT_EQ(built.bytes[at + 8], width) << offset;
}

struct SearchCase {
    const char *what;
    std::vector<OtherAttribute> others;
    uint32_t firstWidthOffset;
    uint32_t secondWidthOffset;
};

void PrintTo(const SearchCase &c, std::ostream *out) { *out << c.what; }

class AttributeSearch : public testing::TestWithParam<SearchCase> {};

// The search steps over other records by their length, moving a record that
// would start past the boundary 6 bytes further on.
TEST_P(AttributeSearch, PutsTheFirstWidthRecordWhereTheSearchArrives) {
    const SearchCase &c = GetParam();
    const BuiltDatabase built = BuildWithAttributes(c.others, {{1, 33}, {0, 44}});
    const uint32_t block = built.layout.attrBlockPos;
    if (!c.others.empty()) {
        EXPECT_EQ(GetWord(built.bytes, block + 16), c.others[0].marker);
        EXPECT_EQ(GetWord(built.bytes, block + 18), static_cast<uint16_t>(c.others[0].length));
    }
    ExpectWidthRecord(built, c.firstWidthOffset, 1, 33);
    ExpectWidthRecord(built, c.secondWidthOffset, 0, 44);
    EXPECT_EQ(GetWord(built.bytes, block + c.secondWidthOffset + 10), 0);
}

INSTANTIATE_TEST_SUITE_P(
    OtherRecordsFirst, AttributeSearch,
    testing::Values(SearchCase{"no other record", {}, 16, 26},
                    SearchCase{"one of 10 bytes", {{0x0101, 10}}, 26, 36},
                    SearchCase{"two of odd lengths", {{0x0101, 13}, {0x0202, 40}}, 69, 79},
                    // The search leaves the boundary where it was, so the
                    // second record no longer fits before it.
                    SearchCase{"arrives on the boundary", {{0x0101, 1008}}, 1024, 1040},
                    SearchCase{"arrives one past the boundary", {{0x0101, 1009}}, 1031, 1041}),
    tests::NamedBy<&SearchCase::what>());

// Width records follow 10 bytes apart while a record ends before the
// boundary (x + 19 < B); the next one after x + 19 = B stands 16 bytes past
// the boundary.
TEST(AttributeWidths, JumpPastTheBoundaryWhenTheNextRecordWouldNotFit) {
    std::vector<WidthOverride> widths;
    for (int i = 0; i < 101; ++i) {
        widths.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1)});
    }
    const BuiltDatabase built = BuildWithAttributes({{0x0101, 9}}, widths);
    ExpectWidthRecord(built, 25, 0, 1);
    ExpectWidthRecord(built, 995, 97, 98);
    ExpectWidthRecord(built, 1005, 98, 99);
    ExpectWidthRecord(built, 1040, 99, 100);
    ExpectWidthRecord(built, 1050, 100, 101);
    EXPECT_EQ(GetWord(built.bytes, built.layout.attrBlockPos + 1060), 0);
}

TEST(AttributeWidths, ManyWidthRecordsGrowTheBlock) {
    std::vector<WidthOverride> widths(250, WidthOverride{0, 9});
    const BuiltDatabase built = BuildWithAttributes({}, widths);
    // 100 records on each of the first two pages, 50 on the third.
    EXPECT_EQ(built.bytes[built.layout.attrBlockPos + kBlockExponentOffset], 2);
    ExpectWidthRecord(built, 2064 + 490, 0, 9);
}

TEST(AttributeRecords, ZeroLengthRecordIsWrittenAsGiven) {
    const BuiltDatabase built = BuildWithAttributes({{0x0101, 0}}, {{0, 50}});
    const uint32_t block = built.layout.attrBlockPos;
    EXPECT_EQ(GetWord(built.bytes, block + 16), 0x0101);
    EXPECT_EQ(GetWord(built.bytes, block + 18), 0);
}

TEST(AttributeRecords, OverlappingRecordsAreRefused) {
    // A 2-byte record puts the next marker on its own length word.
    EXPECT_THROW(BuildWithAttributes({{0x0101, 2}}, {{0, 50}}), std::invalid_argument);
}

}  // namespace
}  // namespace zazid::testkit
