// What the reading API says about damaged files: a refusal with its own
// reason for a file the filter cannot read as it stands, and otherwise, per
// value, whether it can be vouched for. Every case damages a database built
// by the testkit; every value the API does not mark damaged must be the value
// the intact file holds for the same record.
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/database_builder.h"
#include "tests/filter/loaded_filter.h"
#include "tests/host_api/value_printers.h"
#include "zazid/host/database.h"

namespace zazid::host {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::LongText;

// The fixture: two 1 KB data blocks of six records each (records 1-6 in the
// first, 7-12 in the second), their texts at the start of their block, and
// the long texts of the even records in 1 KB blocks of their own after the
// data blocks; the odd records' long texts are inline.
enum Field { kN, kT, kD, kX, kL, kFieldCount };
// Lies outside the Field values, so it cannot be mistaken for a column index.
constexpr int kAllFields = -1;
// An 8-byte prefix, then 2 bytes each for N, T and D, 8 for X and 14 for L. It has to change
// together with the fields in TwoBlocks and the offsets in ValueOf.
constexpr int kRecordLen = 36;
constexpr int kRecordsPerBlock = 6;
constexpr uint32_t kKilobyte = 1024;

DatabaseDef TwoBlocks() {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}, {"D", testkit::kDate},
                         {"X", testkit::kNumber},  {"L", testkit::kLongText}};
    for (int block = 0; block < 2; ++block) {
        testkit::DataBlockDef data{0, {}, std::nullopt};
        for (int16_t r = 1; r <= kRecordsPerBlock; ++r) {
            // Runs from 1 to 12 across both blocks, so n equals the record number the API reports.
            const int16_t n = static_cast<int16_t>(block * kRecordsPerBlock + r);
            const std::string note = n % 2 == 1 ? "short " + std::to_string(n)
                                                : "a long text of record " + std::to_string(n) +
                                                      " held in a block of its own";
            // The values differ from record to record, so one read from the wrong slot does not
            // match the intact file.
            data.records.push_back({n, "text " + std::to_string(n), static_cast<uint16_t>(n),
                                    n + 0.5, LongText{note}});
        }
        definition.blocks.push_back(data);
    }
    return definition;
}

// One 1 KB block filled with 31 slots of 32 bytes and no type-1 texts: a
// 32nd slot would overlap the block's header.
DatabaseDef FullBlock() {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"X", testkit::kNumber},
                         {"L", testkit::kLongText}};
    testkit::DataBlockDef data{0, {}, std::nullopt};
    // 31 slots take 992 bytes. One more would make 1024, the whole block, and leave no room for
    // its header.
    for (int16_t n = 1; n <= 31; ++n) {
        data.records.push_back({n, n * 2.0, LongText{"n" + std::to_string(n)}});
    }
    definition.blocks = {data};
    return definition;
}

// One 1 KB block whose 48 slots of 12 bytes and 48 texts of 9 bytes fill
// it: the texts end at 448 bytes into the block, where the lowest slot
// starts.
DatabaseDef SlotsOnTexts() {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}};
    testkit::DataBlockDef data{0, {}, std::nullopt};
    for (int16_t n = 1; n <= 48; ++n) {
        // Adding 1000 keeps the text at eight characters for each n; with its length byte that
        // makes the nine bytes the layout counts on. 48 slots take 576 bytes, so the lowest starts
        // at 1024 - 576 = 448.
        std::string text = "text" + std::to_string(1000 + n);
        data.records.push_back({n, text});
    }
    definition.blocks = {data};
    return definition;
}

DatabaseDef HundredBlocks() {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}};
    // One block more than the 99 the filter reads, with a single record in each.
    for (int16_t n = 0; n < 100; ++n) definition.blocks.push_back({0, {{n}}, std::nullopt});
    return definition;
}

// The message is what must follow "damaged.rfx: " in the error; the test looks for it as a part of
// the whole message.
struct Refusal {
    ErrorCode code;
    std::string message;
};

// Records first to last, one field or all: damaged for this reason.
struct Damaged {
    // Both ends are included, and records count from 1 as in Record::number.
    uint64_t first;
    uint64_t last;
    int field;
    Damage reason;
};

// The damage is applied to a copy of the built database. Which alternative expected holds decides
// whether the test wants the open to fail or goes through the values.
struct Case {
    std::string name;
    std::function<DatabaseDef()> definition;
    std::function<void(BuiltDatabase &)> damage;
    std::variant<Refusal, std::vector<Damaged>> expected;
};

// Lets googletest print the name of a failing case instead of its raw bytes.
void PrintTo(const Case &test, std::ostream *out) { *out << test.name; }

// The layout keeps the positions of the intact file, so SlotOf and ValueOf still work after a cut,
// even for slots that are gone.
void CutAt(BuiltDatabase &built, uint32_t size) { built.bytes.resize(size); }

uint32_t SlotOf(const BuiltDatabase &built, size_t block, int recordInBlock) {
    // Slots fill a block from its end downwards, and recordInBlock counts from 1. The first record
    // of the block at 0x1000 is at 0x1000 + 1024 - 36 = 0x13DC, and the second lies 36 bytes below
    // it.
    return built.layout.dataBlockPos[block] + kKilobyte - kRecordLen * recordInBlock;
}

// File position of field `field` of record r (from 1) of the fixture.
uint32_t ValueOf(const BuiltDatabase &built, int record, Field field) {
    // Offsets after the slot prefix, in the order of Field. For the date of record 9, block is 1
    // and inBlock is 3: 0x1400 + 1024 - 108 + 8 + 4 = 0x17A0.
    static constexpr int kOffsets[kFieldCount] = {0, 2, 4, 6, 14};
    const int block = (record - 1) / kRecordsPerBlock;
    const int inBlock = (record - 1) % kRecordsPerBlock + 1;
    return SlotOf(built, static_cast<size_t>(block), inBlock) + testkit::kRecordPrefix +
           kOffsets[field];
}

std::vector<Case> Cases() {
    // Takes a function of the layout instead of a number, because the positions are known only
    // once the test has built the database.
    const auto cut = [](auto size) {
        return [size](BuiltDatabase &built) { CutAt(built, size(built.layout)); };
    };
    using Layout = testkit::Layout;
    const std::vector<Damaged> longTextsGone = {{2, 12, kL, Damage::LongTextBlockMissing}};
    auto evenLongTexts = [](uint64_t from, Damage reason) {
        std::vector<Damaged> damaged;
        // Steps by two because only the even records keep their long text in a block of its own;
        // starting from 10 it marks 10 and 12.
        for (uint64_t r = from; r <= 12; r += 2) damaged.push_back({r, r, kL, reason});
        return damaged;
    };
    // The file ends at the date of record 9. Slots run downwards, so records 7 and 8 lie above the
    // cut and are lost whole, record 9 keeps N and T, and 10 to 12 are complete. The long-text
    // blocks come after the data blocks, so the even records whose slots survive lose theirs as
    // well.
    std::vector<Damaged> cutInSlots = evenLongTexts(10, Damage::LongTextBlockMissing);
    cutInSlots.insert(cutInSlots.end(), {{2, 2, kL, Damage::LongTextBlockMissing},
                                         {4, 4, kL, Damage::LongTextBlockMissing},
                                         {6, 6, kL, Damage::LongTextBlockMissing},
                                         {7, 8, kAllFields, Damage::SlotPastEnd},
                                         {9, 9, kD, Damage::SlotPastEnd},
                                         {9, 9, kX, Damage::SlotPastEnd},
                                         {9, 9, kL, Damage::SlotPastEnd}});
    std::vector<Damaged> cutInLongText = evenLongTexts(4, Damage::LongTextBlockMissing);
    // Record 2 owns the first long-text block, which is there but breaks off; the blocks of the
    // later even records are missing altogether.
    cutInLongText.push_back({2, 2, kL, Damage::LongTextPastEnd});

    return {
        {"all_zero_bytes", TwoBlocks, [](BuiltDatabase &built) { built.bytes.assign(4096, 0); },
         Refusal{ErrorCode::NoFields, "no fields: empty or not a Reflex 2.0 database"}},
        {"zero_fields", TwoBlocks, [](BuiltDatabase &built) { testkit::SetFieldCount(built, 0); },
         Refusal{ErrorCode::NoFields, "no fields: empty or not a Reflex 2.0 database (the "
                                      "field-definition block at 0x800 declares 0 fields)"}},
        {"cut_inside_the_header", TwoBlocks, cut([](const Layout &) { return 1000u; }),
         Refusal{ErrorCode::NotADatabase,
                 "not a Reflex 2.0 database (too short): the file has 1000 bytes, fewer than a "
                 "database's 2048-byte header (it ends at 0x3E8)"}},
        {"cut_at_the_end_of_the_header", TwoBlocks, cut([](const Layout &) { return 2048u; }),
         Refusal{ErrorCode::Truncated, "truncated: no field-definition block"}},
        {"cut_inside_the_field_definition_block", TwoBlocks,
         cut([](const Layout &layout) { return layout.fieldBlockPos + 300; }),
         Refusal{ErrorCode::Truncated, "truncated: the field-definition block at 0x800 ends at "
                                       "0xC00, past the end of the file at 0x92C"}},
        {"cut_at_the_attribute_block", TwoBlocks,
         cut([](const Layout &layout) { return layout.attrBlockPos; }),
         Refusal{ErrorCode::Truncated,
                 "truncated: data block 8, named by the file header, is not in the file: the "
                 "blocks from 0x800 run to 0xC00, where the file ends (the last block reached is "
                 "at 0x800)"}},
        {"cut_inside_a_data_block_header", TwoBlocks,
         cut([](const Layout &layout) { return layout.dataBlockPos[0] + 10; }),
         Refusal{ErrorCode::Truncated, "truncated: the header of data block 8 at 0x1000 is cut "
                                       "off by the end of the file at 0x100A"}},
        {"cut_inside_a_data_block_that_names_the_next", TwoBlocks,
         cut([](const Layout &layout) { return layout.dataBlockPos[0] + 500; }),
         Refusal{ErrorCode::Truncated,
                 "truncated: data block 10, named by data block 8 at 0x1000, is not in the file: "
                 "the blocks from 0x800 run to 0x1400, past the end of the file at 0x11F4 (the "
                 "last block reached is at 0x1000)"}},
        {"chain_that_loops", TwoBlocks,
         [](BuiltDatabase &built) { testkit::SetNextDataBlock(built, 1, 8); },
         Refusal{ErrorCode::ChainLoops,
                 "the chain of data blocks loops: data block 10 at 0x1400 names block 8 at "
                 "0x1000, which is already data block 1 of the chain"}},
        {"chain_that_runs_off_the_end", TwoBlocks,
         [](BuiltDatabase &built) { testkit::SetNextDataBlock(built, 1, 0x7777); },
         Refusal{ErrorCode::Truncated,
                 "truncated: data block 30583, named by data block 10 at 0x1400, is not in the "
                 "file: the blocks from 0x800 run to 0x3000, where the file ends (the last block "
                 "reached is at 0x2C00)"}},
        {"size_exponent_15", TwoBlocks,
         [](BuiltDatabase &built) {
             // The layout gives the second data block's position, 0x1400, which the refusal must
             // name. 15 is the first exponent above the range.
             testkit::SetBlockExponent(built, built.layout.dataBlockPos[1], 15);
         },
         Refusal{ErrorCode::BadBlockSize, "the block at 0x1400 has size exponent 15, but blocks "
                                          "have exponents 0 to 14"}},
        {"more_than_99_data_blocks", HundredBlocks, [](BuiltDatabase &) {},
         Refusal{ErrorCode::TooManyDataBlocks,
                 "the chain has more than 99 data blocks, the most the filter reads (the next is "
                 "block 206 at 0x19C00)"}},

        {"intact", TwoBlocks, [](BuiltDatabase &) {}, std::vector<Damaged>{}},
        {"cut_inside_the_last_data_blocks_slots", TwoBlocks,
         [](BuiltDatabase &built) { CutAt(built, ValueOf(built, 9, kD)); }, cutInSlots},
        {"cut_at_the_long_text_blocks", TwoBlocks,
         cut([](const Layout &layout) { return layout.longTextBlockPos[0]; }),
         evenLongTexts(2, Damage::LongTextBlockMissing)},
        {"cut_inside_a_long_text", TwoBlocks,
         cut([](const Layout &layout) { return layout.longTextBlockPos[0] + 20; }),
         cutInLongText},
        {"cut_inside_a_long_texts_length", TwoBlocks,
         cut([](const Layout &layout) { return layout.longTextBlockPos[0] + 7; }),
         cutInLongText},
        {"record_count_larger_than_the_block", FullBlock,
         [](BuiltDatabase &built) {
             // The block holds 31 records. Slot 32 would start at 1024 - 32 * 32 = 0, on the
             // header, and slots 33 to 40 before the block, so these nine are marked and the real
             // records stay sound.
             testkit::PutWord(built.bytes, built.layout.dataBlockPos[0] + testkit::kBlockRecCountOffset,
                              40);
         },
         std::vector<Damaged>{{32, 40, kAllFields, Damage::SlotOutsideBlock}}},
        {"record_count_reaching_into_the_texts", SlotsOnTexts,
         [](BuiltDatabase &built) {
             // Slot 49 would start at 1024 - 49 * 12 = 436 and slot 50 at 424, both below 448
             // where the texts end. The real texts are untouched and must still read as sound.
             testkit::PutWord(built.bytes, built.layout.dataBlockPos[0] + testkit::kBlockRecCountOffset,
                              50);
         },
         std::vector<Damaged>{{49, 50, kAllFields, Damage::SlotOverTexts}}},
        {"text_reaching_into_the_slots", TwoBlocks,
         [](BuiltDatabase &built) {
             // Three bytes from record 2's slot prefix, above record 5's slot.
             const uint32_t prefix = SlotOf(built, 0, 2) + 4;
             // A text offset counts from the start of its block. This one is 956, while record 5's
             // own slot starts at 844, so the text lies among the slots.
             testkit::PutWord(built.bytes, ValueOf(built, 5, kT),
                              static_cast<uint16_t>(prefix - built.layout.dataBlockPos[0]));
             // The length byte and the three bytes it counts fill 956 to 959, the rest of record
             // 2's 8-byte prefix. No other value is changed, so record 5's text is the only one to
             // be marked.
             testkit::PutByte(built.bytes, prefix, 3);
         },
         std::vector<Damaged>{{5, 5, kT, Damage::TextInSlots}}},
        {"text_offsets_outside_the_block", TwoBlocks,
         [](BuiltDatabase &built) {
             // Offsets are taken as signed 16-bit numbers, which is why 0xFFF0 means -16. Three
             // records cover the three ways out of the block, and all give the same reason.
             testkit::PutWord(built.bytes, ValueOf(built, 3, kT), 0x7000);  // past its end
             testkit::PutWord(built.bytes, ValueOf(built, 4, kT), 0xFFF0);  // before its start
             testkit::PutWord(built.bytes, ValueOf(built, 5, kT), 4);       // into its header
         },
         std::vector<Damaged>{{3, 5, kT, Damage::TextOutsideBlock}}},
        {"text_running_past_its_block", TwoBlocks,
         [](BuiltDatabase &built) {
             // A length byte in record 1's slot prefix, which is never decoded.
             const uint32_t prefix = SlotOf(built, 0, 1) + 6;
             testkit::PutWord(built.bytes, ValueOf(built, 5, kT),
                              static_cast<uint16_t>(prefix - built.layout.dataBlockPos[0]));
             // The length byte sits at 994, so 100 bytes after it would end at 1095, past the
             // block's 1024. Running out of the block is the reason given, although the text also
             // starts among the slots.
             testkit::PutByte(built.bytes, prefix, 100);
         },
         std::vector<Damaged>{{5, 5, kT, Damage::TextPastBlock}}},
        {"missing_long_text_block", TwoBlocks,
         [](BuiltDatabase &built) { testkit::PutWord(built.bytes, ValueOf(built, 2, kL), 0x7777); },
         std::vector<Damaged>{{2, 2, kL, Damage::LongTextBlockMissing}}},
        {"long_text_longer_than_its_block", TwoBlocks,
         [](BuiltDatabase &built) {
             // The word at offset 6 is the long text's length, the same one that the cut at offset
             // 7 splits. 2000 bytes cannot fit a 1 KB block.
             testkit::PutWord(built.bytes, built.layout.longTextBlockPos[0] + 6, 2000);
         },
         std::vector<Damaged>{{2, 2, kL, Damage::LongTextPastBlock}}},
    };
}

class DamageTest : public testing::TestWithParam<Case> {
protected:
    static std::vector<Record> ReadAll(const std::vector<uint8_t> &bytes) {
        auto opened = Database::OpenBytes(filtertest::LoadedFilter(), bytes, "damaged.rfx");
        // An EXPECT, because googletest's fatal assertions cannot be used in a function that
        // returns a value. A failed open gives an empty list after the failure is recorded.
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
        std::vector<Record> records;
        if (!opened) return records;
        EXPECT_EQ((*opened)->fileSize(), bytes.size());
        // One Record is reused for the whole file, and the list keeps a copy of its state after
        // each read.
        Record record;
        while ((*opened)->next(record)) records.push_back(record);
        // Damage must not make records disappear: each one the index counts is handed out, even
        // with its values marked.
        EXPECT_EQ(records.size(), (*opened)->recordsInIndex());
        return records;
    }
};

TEST_P(DamageTest, IsRefusedWithItsReasonOrEveryValueIsTrueOrMarked) {
    const Case &test = GetParam();
    const BuiltDatabase intact = testkit::Build(test.definition());
    // Copying the built database keeps the intact bytes for comparison, so the two files differ by
    // the damage alone.
    BuiltDatabase damaged = intact;
    test.damage(damaged);

    if (const Refusal *refusal = std::get_if<Refusal>(&test.expected)) {
        auto opened = Database::OpenBytes(filtertest::LoadedFilter(), damaged.bytes, "damaged.rfx");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code, refusal->code) << opened.error().message;
        EXPECT_NE(opened.error().message.find("damaged.rfx: " + refusal->message), std::string::npos)
            << opened.error().message;
        // A refusal also has to carry a file position, next to its code and message.
        EXPECT_TRUE(opened.error().offset.has_value());
        return;
    }
    const std::vector<Damaged> &expected = std::get<std::vector<Damaged>>(test.expected);
    const std::vector<Record> truth = ReadAll(intact.bytes);
    const std::vector<Record> read = ReadAll(damaged.bytes);
    // A raised record count adds records, as 40 against 31 does, but none of the intact file's may
    // be missing.
    ASSERT_GE(read.size(), truth.size());
    for (const Record &record : read) {
        const size_t fields = record.values.size();
        ASSERT_EQ(record.damage.size(), fields);
        size_t damagedValues = 0;
        for (size_t j = 0; j < fields; ++j) {
            Damage want = Damage::None;
            // A later range would override an earlier one, but the ranges in the cases do not
            // overlap, so their order does not matter.
            for (const Damaged &range : expected) {
                if (record.number >= range.first && record.number <= range.last &&
                    (range.field == kAllFields || range.field == static_cast<int>(j))) {
                    want = range.reason;
                }
            }
            // Comparing names instead of enum values makes a failure print the reasons in words.
            EXPECT_EQ(DamageName(record.damage[j].reason), DamageName(want))
                << "record " << record.number << " field " << j;
            if (record.damage[j].damaged()) {
                ++damagedValues;
            } else {
                // Records beyond the intact file exist only through a raised count, so each of
                // their values must be marked. Stopping here also keeps the lookup in truth within
                // its bounds.
                ASSERT_LE(record.number, truth.size()) << "an invented record has a sound value";
                EXPECT_EQ(record.values[j], truth[record.number - 1].values[j])
                    << "record " << record.number << " field " << j;
            }
        }
        EXPECT_EQ(record.damagedValues, damagedValues);
        // An added record has no counterpart to compare positions with.
        if (record.number <= truth.size()) {
            EXPECT_EQ(record.blockOffset, truth[record.number - 1].blockOffset);
            EXPECT_EQ(record.slotOffset, truth[record.number - 1].slotOffset);
        }
    }

    // Batches check their rows a block at a time: they find the same.
    constexpr size_t kRowsPerBatch = 3;
    // Opened a second time because each reading runs through its database to the end.
    auto batched = Database::OpenBytes(filtertest::LoadedFilter(), damaged.bytes, "damaged.rfx");
    ASSERT_TRUE(batched);
    RecordBatch batch;
    size_t at = 0;
    while ((*batched)->nextBatch(batch, kRowsPerBatch)) {
        // The row starts again at 0 in each batch while at runs on, so read[at] is the record this
        // row stands for.
        for (size_t row = 0; row < batch.rows; ++row, ++at) {
            ASSERT_LT(at, read.size());
            const Record &record = read[at];
            const RowInfo &info = batch.info[row];
            EXPECT_EQ(info.number, record.number);
            EXPECT_EQ(info.blockOffset, record.blockOffset);
            EXPECT_EQ(info.slotOffset, record.slotOffset);
            EXPECT_EQ(info.damagedValues, record.damagedValues) << "record " << record.number;
            // A batch lists only its damaged values, by row and field, while a Record has one
            // entry per field. Filling the list into undamaged defaults makes the two comparable,
            // file positions included.
            std::vector<ValueDamage> damage(record.damage.size());
            for (const DamagedValue &value : batch.damaged) {
                if (value.row == row && value.field < damage.size()) damage[value.field] = value.damage;
            }
            EXPECT_EQ(damage, record.damage) << "record " << record.number;
        }
    }
    // The loop alone would not notice batches that stop early; this checks that they gave as many
    // rows as reading one by one.
    EXPECT_EQ(at, read.size());
}

// googletest allows only letters, digits and underscores here and wants the names unique, so the
// names in Cases have to keep to that.
std::string CaseName(const testing::TestParamInfo<Case> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Classes, DamageTest, testing::ValuesIn(Cases()), CaseName);

// Where the records lie and where each damaged value's bytes are.
TEST_F(DamageTest, RecordsAndDamagedValuesNameTheirFilePositions) {
    // This test borrows ReadAll from the fixture but runs without a parameter, so GetParam must
    // not be called in it.
    BuiltDatabase built = testkit::Build(TwoBlocks());
    const uint32_t ninth = ValueOf(built, 9, kD);
    testkit::PutWord(built.bytes, ValueOf(built, 3, kT), 0x7000);
    testkit::PutWord(built.bytes, ValueOf(built, 2, kL), 0x7777);
    // The cut falls in the second block, so the two values changed in the first keep their own
    // reasons.
    CutAt(built, ninth);
    const std::vector<Record> records = ReadAll(built.bytes);
    ASSERT_EQ(records.size(), 12u);
    // Positions are expected for all twelve records, including 7 and 8, whose slots lie past the
    // end of the file.
    for (const Record &record : records) {
        const int inBlock = static_cast<int>((record.number - 1) % kRecordsPerBlock) + 1;
        const size_t block = (record.number - 1) / kRecordsPerBlock;
        EXPECT_EQ(record.blockOffset, built.layout.dataBlockPos[block]);
        EXPECT_EQ(record.slotOffset, SlotOf(built, block, inBlock));
    }
    // The position given is where the text would be, the block's start plus its offset, 0x8000,
    // and not where the offset is stored. Index 2 is record 3.
    EXPECT_EQ(records[2].damage[kT], (ValueDamage{Damage::TextOutsideBlock, 0x1000 + 0x7000}));
    // With no block to point at, the position is that of the reference in the record's slot.
    EXPECT_EQ(records[1].damage[kL],
              (ValueDamage{Damage::LongTextBlockMissing, ValueOf(built, 2, kL)}));
    EXPECT_EQ(records[8].damage[kD], (ValueDamage{Damage::SlotPastEnd, ninth}));
    // The date takes two bytes, so the number after it starts at ninth + 2; a lost value names its
    // own place, not the end of the file.
    EXPECT_EQ(records[8].damage[kX], (ValueDamage{Damage::SlotPastEnd, ninth + 2}));
    // T lies in the two bytes just before the cut, and its text sits at the start of the block, so
    // both survive.
    EXPECT_FALSE(records[8].damage[kT].damaged());
}

}  // namespace
}  // namespace zazid::host
