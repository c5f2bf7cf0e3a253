// The filter's outer face as a host sees it after dlopen: the entry table at
// each interface version, the information items, the identity record, the
// version marker and the 16-byte record copy.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/filter/loaded_filter.h"

namespace zazid::filtertest {
namespace {

// Calls the loaded filter's exported functions and compares what they write with fixed
// expectations, byte for byte or slot for slot. The tests of the table, the items and the record
// copy first fill the memory they hand over with recognisable values, so a write too many shows as
// well as a wrong one. For the entry table the reference is the library itself: a slot must hold
// the address that a lookup by name gives. The versions and the items are tables of cases, each
// run through a single test body.
constexpr int kSlots = RFX_ENTRY_TABLE_SLOTS;

// The entry point each of slots 0 to 17 must hold; null for 15 and 16.
constexpr const char *kBaseSlotNames[] = {
    "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell", "VwStreamSeek",
    "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",    "VwLocalDown",
    "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn",   "VwStreamClose",
    nullptr,        nullptr,           "VwStreamReadRecord",
};
constexpr int kBaseSlots = 18;
constexpr int kDoSpecialSlot = 18;

// What a version must write; every slot it does not reach keeps the host's
// value. Slots 34 and 35 are cleared at any version.
struct VersionCase {
    uint32_t version;
    bool base;          // slots 0 to 17
    bool doSpecial;     // slot 18
    bool clears19To22;
    bool clears23To33;
};

// GoogleTest finds this by argument-dependent lookup and prints the version in place of the
// struct's raw bytes.
void PrintTo(const VersionCase &c, std::ostream *out) { *out << "version " << c.version; }

// The cases sit on both sides of each threshold: 18 and 19, 22 and 23, 29 and 30. Only the low 16
// bits of a version count, so 65536 behaves as 0, 65555 as 19 and 0xFFFF0001 as 1.
constexpr VersionCase kVersions[] = {
    {0, false, false, false, false},     {1, true, false, false, false},
    {18, true, false, false, false},     {19, true, true, false, false},
    {22, true, true, false, false},      {23, true, true, true, false},
    {29, true, true, true, false},       {30, true, true, true, true},
    {0xFFFF, true, true, true, true},    {65536, false, false, false, false},
    {65555, true, true, false, false},   {0xFFFF0001, true, false, false, false},
};

class EntryTableVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(EntryTableVersions, WritesExactlyTheSlotsOfTheVersion) {
    // For version 19 this expects the named functions in slots 0 to 17, VwDoSpecial in slot 18,
    // the host's markers in 19 to 33 and null from 34 on.
    const VersionCase &c = GetParam();
    // Every slot starts with a distinct marker the host put there.
    std::array<char, kSlots> markers{};
    void *table[kSlots];
    for (int slot = 0; slot < kSlots; ++slot) table[slot] = &markers[slot];

    FilterSymbol<VwGetRtnsFn>("VwGetRtns")(table, c.version);

    auto expected = [&](int slot) -> void * {
        void *kept = &markers[slot];
        // This comes first because these slots are cleared even when the version selects nothing
        // else, as with version 0.
        if (slot >= 34) return nullptr;
        if (slot < kBaseSlots) {
            // Without the base range, slots 15 and 16 keep their markers too; their null names
            // count only once the range is written.
            if (!c.base) return kept;
            const char *name = kBaseSlotNames[slot];
            return name == nullptr ? nullptr : LoadedFilter().symbol(name);
        }
        if (slot == kDoSpecialSlot) return c.doSpecial ? LoadedFilter().symbol("VwDoSpecial") : kept;
        if (slot <= 22) return c.clears19To22 ? nullptr : kept;
        return c.clears23To33 ? nullptr : kept;
    };
    for (int slot = 0; slot < kSlots; ++slot) {
        EXPECT_EQ(table[slot], expected(slot)) << "version " << c.version << ", slot " << slot;
    }
}

// Test names must be unique within the suite, and the versions are.
INSTANTIATE_TEST_SUITE_P(Versions, EntryTableVersions, ::testing::ValuesIn(kVersions),
                         [](const auto &param) { return "v" + std::to_string(param.param.version); });

// Each item writes exactly its bytes at the start of the area and nothing
// beyond them; an unknown item writes nothing and gives 0.
struct InfoCase {
    uint32_t item;
    int32_t result;
    std::vector<uint8_t> bytes;
};

// The extra byte is the terminating NUL, which the filter has to write as well.
std::vector<uint8_t> TextBytes(const char *text) {
    return std::vector<uint8_t>(text, text + std::strlen(text) + 1);
}

// Numbers are stored low byte first, so {0x38, 0x0F} is 0x0F38. Items 12 and 13 are four bytes
// wide, the other numbers two. As with versions, only the low 16 bits select the item.
std::vector<InfoCase> InfoCases() {
    return {
        {1, 1, {0x10, 0x00}},
        {2, 1, {0x38, 0x0F}},  // 3896, the size of the per-file state
        {3, 1, {0x00, 0x00}},
        {4, 1, {0x90, 0x01}},  // 400
        {5, 1, {0xB8, 0x01}},  // 440
        {6, 1, {0x01, 0x00}},
        {7, 1, {0xB9, 0x04}},  // 1209
        {8, 1, TextBytes(EXPECTED_BUILD_DATE)},
        {9, 1, TextBytes(EXPECTED_BUILD_TIME)},
        {10, 1, {0x00, 0x00}},
        {11, 1, {0x00, 0x00}},
        {12, 1, {0x78, 0x56, 0x34, 0x12}},
        {13, 1, {0x00, 0x00, 0x00, 0x00}},
        {0, 0, {}},
        {14, 0, {}},
        {0xFFFF, 0, {}},
        {65536, 0, {}},           // low 16 bits 0
        {65543, 1, {0xB9, 0x04}}, // low 16 bits 7
        {0xFFFF0008, 1, TextBytes(EXPECTED_BUILD_DATE)},
    };
}

TEST(InformationItems, WriteExactlyTheirValue) {
    // No expected value contains this byte, so an untouched position cannot pass for a written
    // one.
    constexpr uint8_t kUntouched = 0xEE;
    constexpr size_t kAreaBytes = 16;
    const auto getInfo = LoadedFilter().entry().getInfo;
    for (const InfoCase &c : InfoCases()) {
        std::vector<uint8_t> area(kAreaBytes, kUntouched);
        EXPECT_EQ(getInfo(area.data(), c.item), c.result) << "item " << c.item;
        std::vector<uint8_t> expected = c.bytes;
        // Padding the expectation with the marker lets one comparison check both the value and the
        // bytes behind it: item 7 expects B9 04 followed by fourteen EE.
        expected.resize(kAreaBytes, kUntouched);
        EXPECT_EQ(area, expected) << "item " << c.item;
    }
}

// Checks the shape apart from the exact values: 11 characters with spaces at 3 and 6, as in the
// standard __DATE__ form, and 8 characters with colons at 2 and 5, as in __TIME__.
TEST(InformationItems, BuildDateAndTimeHaveTheirFixedShape) {
    char date[16] = {};
    char time[16] = {};
    const auto getInfo = LoadedFilter().entry().getInfo;
    ASSERT_EQ(getInfo(date, RFX_INFO_BUILD_DATE), 1);
    ASSERT_EQ(getInfo(time, RFX_INFO_BUILD_TIME), 1);
    const std::string dateText(date), timeText(time);
    EXPECT_EQ(dateText.size(), 11u);
    EXPECT_EQ(dateText[3], ' ');
    EXPECT_EQ(dateText[6], ' ');
    EXPECT_EQ(timeText.size(), 8u);
    EXPECT_EQ(timeText[2], ':');
    EXPECT_EQ(timeText[5], ':');
}

TEST(Identity, RecordBytesAreFixed) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&LoadedFilter().identity());
    // Starting from zeros makes the comparison cover the bytes after the name, which must all be
    // zero.
    std::vector<uint8_t> expected(sizeof(RfxIdentity), 0);
    // The first two bytes are 1209, low byte first, the same number that information item 7 gives.
    expected[0] = 0xB9;
    expected[1] = 0x04;
    expected[2] = 0x7A;
    const char name[] = "Reflex 2.0 Database";
    // sizeof counts the terminator, so the name takes 20 bytes, from 3 to 22.
    std::memcpy(&expected[3], name, sizeof name);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(RfxIdentity)), expected);
}

TEST(Identity, VersionPointsAtALeadingNulBeforeTheMarker) {
    // The symbol is the address of a pointer variable, hence the extra dereference to reach the
    // text.
    const char *text = *FilterSymbol<const char *const *>("version");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    const char marker[] = "ZAN_VER=8.5.8.210.2512230113";
    // 28 characters and the NUL; a slip in editing the literal fails at compile time.
    static_assert(sizeof marker == 29);
    EXPECT_EQ(std::memcmp(text + 1, marker, sizeof marker), 0);  // its NUL included
    EXPECT_EQ(LoadedFilter().versionMarker(), marker);
}

// Sixteen bytes exactly, in the direction each entry point names.
TEST(DataRecord, GetAndSetCopySixteenBytes) {
    constexpr size_t kRecord = 16;
    // Four guard bytes follow each record to catch a copy that runs past 16.
    constexpr size_t kWithGuard = kRecord + 4;
    std::vector<uint8_t> first(kWithGuard), second(kWithGuard);
    for (size_t i = 0; i < kWithGuard; ++i) {
        // The two buffers hold 0x00 to 0x13 and 0x80 to 0x93, so any byte tells which buffer it
        // came from.
        first[i] = static_cast<uint8_t>(i);
        second[i] = static_cast<uint8_t>(0x80 + i);
    }
    const std::vector<uint8_t> firstBefore = first, secondBefore = second;
    const host::FilterEntryPoints &entry = LoadedFilter().entry();

    // getData copies from its second argument to its first; the source and the guard bytes must
    // stay as they were.
    entry.getData(first.data(), second.data());
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + kRecord, secondBefore.begin()));
    EXPECT_TRUE(std::equal(first.begin() + kRecord, first.end(), firstBefore.begin() + kRecord));
    EXPECT_EQ(second, secondBefore);

    // The first buffer is restored so that the opposite copy starts from known contents.
    first = firstBefore;
    entry.setData(first.data(), second.data());
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + kRecord, firstBefore.begin()));
    EXPECT_TRUE(std::equal(second.begin() + kRecord, second.end(), secondBefore.begin() + kRecord));
    EXPECT_EQ(first, firstBefore);

    // Source and destination may be the same record, which must then come out unchanged.
    entry.getData(first.data(), first.data());
    entry.setData(first.data(), first.data());
    EXPECT_EQ(first, firstBefore);
}

// Three of these functions return nothing, so for them the test shows only that the call comes
// back.
TEST(DoNothingEntryPoints, AnswerWithoutEffect) {
    EXPECT_EQ(LoadedFilter().entry().doSpecial(), 0);
    LoadedFilter().entry().streamClose();
    FilterSymbol<void (*)(void)>("VwGetSectionData")();
    FilterSymbol<void (*)(void)>("VwSetSectionData")();
    EXPECT_EQ(FilterSymbol<int32_t (*)(void)>("SODummy")(), 0);
}

}  // namespace
}  // namespace zazid::filtertest
