// The record loop: every record of every index entry once, in order, each
// break carrying (entry << 16) | (record - 1), the end-of-data break last;
// stopping and resuming, direct reads before the loop, entries without
// records, and a loop without an opened database.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/case_names.h"
#include "tests/reflex/session.h"

namespace zazid::reflex_test {
namespace {

using testkit::DatabaseDef;
using testkit::Record;

// A database of integer records, one data block per entry of `counts`;
// record r of block b holds b * 100 + r. A count other than the number of
// records stored is written as the block's record count when given.
DatabaseDef Blocks(const std::vector<int> &stored, const std::vector<int16_t> &counts = {}) {
    DatabaseDef database;
    testkit::FieldDef field;
    field.name = "N";
    field.type = testkit::kInteger;
    database.fields = {field};
    for (size_t b = 0; b < stored.size(); ++b) {
        std::vector<Record> records;
        for (int r = 1; r <= stored[b]; ++r) {
            records.push_back({static_cast<int16_t>(static_cast<int>(b) * 100 + r)});
        }
        testkit::DataBlockDef block{0, records, std::nullopt};
        if (b < counts.size()) block.recCountOverride = counts[b];
        database.blocks.push_back(block);
    }
    return database;
}

// One record as the loop passes it: its value and the break that closes it.
std::string Rec(int entry, int record) {
    char line[64];
    std::snprintf(line, sizeof line, "field int %d\nbreak 5 0x%08x\n", entry * 100 + record,
                  RFX_RECORD_POS(entry, record - 1));
    return line;
}

const std::string kEndOfData = "break 2 0x00000000\n";

TEST(RecordLoop, PassesEveryRecordInOrderThenTheEndOfData) {
    Session session(Blocks({3}));
    session.openOk();
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), Rec(0, 1) + Rec(0, 2) + Rec(0, 3) + kEndOfData);
    EXPECT_EQ(session.state().curBlock, 1);
    EXPECT_EQ(session.state().recInBlock, 0);
    EXPECT_EQ(session.state().nextPos, RFX_RECORD_POS(1, 0));
    EXPECT_EQ(session.state().inRead, 0);

    // Once the data is exhausted a further read only ends it again.
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), kEndOfData);
}

// Entries that hold no records (count 0 or negative) are stepped over,
// wherever they stand; every other record is passed once.
struct EntriesCase {
    const char *what;
    std::vector<int> stored;
    std::vector<int16_t> counts;
    std::vector<std::pair<int, int>> passed;  // (entry, record)
};

void PrintTo(const EntriesCase &c, std::ostream *out) { *out << c.what; }

const EntriesCase kEntriesCases[] = {
    {"two entries", {2, 1}, {}, {{0, 1}, {0, 2}, {1, 1}}},
    {"an empty entry between", {2, 0, 1}, {}, {{0, 1}, {0, 2}, {2, 1}}},
    {"an empty first entry", {0, 3}, {}, {{1, 1}, {1, 2}, {1, 3}}},
    {"empty entries at the end", {1, 0, 0}, {}, {{0, 1}}},
    {"a negative count", {1, 1, 2}, {1, -5, 2}, {{0, 1}, {2, 1}, {2, 2}}},
    {"the only entry is empty", {0}, {}, {}},
    {"every entry is empty", {0, 0, 0}, {0, -1, 0}, {}},
};

class LoopOverEntries : public testing::TestWithParam<EntriesCase> {};

TEST_P(LoopOverEntries, PassesTheRecordsOfEntriesThatHoldThem) {
    const EntriesCase &c = GetParam();
    Session session(Blocks(c.stored, c.counts));
    session.openOk();
    std::string expected;
    for (const auto &[entry, record] : c.passed) expected += Rec(entry, record);
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), expected + kEndOfData);
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), kEndOfData);
}

INSTANTIATE_TEST_SUITE_P(Entries, LoopOverEntries, testing::ValuesIn(kEntriesCases),
                         tests::NamedBy<&EntriesCase::what>());

TEST(RecordLoop, StopsWhenABreakAsksAndResumesAfterThatRecord) {
    Session session(Blocks({3, 2}));
    session.openOk();
    session.host.breakResult = [](uint32_t position) {
        return position == RFX_RECORD_POS(0, 1) || position == RFX_RECORD_POS(1, 0) ? 1 : 0;
    };
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), Rec(0, 1) + Rec(0, 2));
    EXPECT_EQ(session.state().stopFlag, 1);
    EXPECT_EQ(session.state().inRead, 0);

    // The stop asked for last time does not carry over.
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), Rec(0, 3) + Rec(1, 1));

    session.host.breakResult = nullptr;
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.take(), Rec(1, 2) + kEndOfData);
}

TEST(RecordLoop, StopsOnTheLastRecordWithoutTheEndOfData) {
    Session session(Blocks({2}));
    session.openOk();
    session.host.breakResult = [](uint32_t position) {
        return position == RFX_RECORD_POS(0, 1) ? -1 : 0;
    };
    session.read();
    EXPECT_EQ(session.take(), Rec(0, 1) + Rec(0, 2));
    session.read();
    EXPECT_EQ(session.take(), kEndOfData);
}

TEST(RecordLoop, GoesOnAfterADirectRead) {
    Session session(Blocks({2, 4}));
    session.openOk();
    session.readRecord(RFX_RECORD_POS(1, 2));
    session.host.clear();
    session.read();
    EXPECT_EQ(session.take(), Rec(1, 3) + Rec(1, 4) + kEndOfData);

    // A direct read of an earlier record puts the loop back there.
    session.readRecord(RFX_RECORD_POS(0, 1));
    session.host.clear();
    session.read();
    EXPECT_EQ(session.take(), Rec(0, 2) + Rec(1, 1) + Rec(1, 2) + Rec(1, 3) + Rec(1, 4) +
                                  kEndOfData);
}

TEST(RecordLoop, WithoutAnOpenedDatabaseOnlyTheEndOfDataIsSent) {
    testkit::BuiltDatabase built = testkit::Build(Blocks({2}));
    Session unopened(built.bytes);
    EXPECT_EQ(unopened.read(), 0);
    EXPECT_EQ(unopened.take(), kEndOfData);

    // A chain that runs in a circle is refused after filling the index;
    // the loop must not walk that index.
    testkit::PutWord(built.bytes, built.layout.dataBlockPos[0] + testkit::kBlockNextOffset,
                     built.layout.dataBlockNumber[0]);
    Session refused(built.bytes);
    EXPECT_EQ(refused.open(), RFX_OPEN_TOO_LARGE);
    EXPECT_EQ(refused.read(), 0);
    EXPECT_EQ(refused.take(), kEndOfData);
}

// A routine the host leaves unbound is not called, and nothing else
// changes: the calls are those of a host that binds every routine, less
// that routine's. Records of integers, texts and long texts of two pieces.
TEST(RecordLoop, CallsOnlyTheRoutinesTheHostBound) {
    DatabaseDef database;
    for (const uint8_t type : {testkit::kInteger, testkit::kText, testkit::kLongText}) {
        testkit::FieldDef field;
        field.name = "F" + std::to_string(type);
        field.type = type;
        database.fields.push_back(field);
    }
    const std::string longText(200, 'L');
    database.blocks.push_back({0, {{int16_t{1}, std::string("one"), testkit::LongText{longText}},
                                   {testkit::Null{}, std::string(), testkit::LongText{"short"}}},
                               std::nullopt});
    database.blocks.push_back({0, {{int16_t{3}, std::string("three"), testkit::Null{}}},
                               std::nullopt});
    Session everything(database);
    everything.openOk();
    everything.read();
    const std::string all = everything.take();

    struct Unbound {
        int32_t id;
        const char *linesOf;  // the dump lines of its calls begin so
    };
    for (const Unbound unbound : {Unbound{SO_RTN_BREAK, "break "}, Unbound{SO_RTN_FIELD, "field "},
                                  Unbound{SO_RTN_VAR_FIELD, "var "},
                                  Unbound{SO_RTN_MORE_VAR_FIELD, "morevar "}}) {
        Session session(database);
        session.openOk();
        session.entry().setSoRtn(unbound.id, nullptr, session.proc());
        session.read();
        std::string expected;
        size_t from = 0;
        while (from < all.size()) {
            const size_t end = all.find('\n', from) + 1;
            const std::string line = all.substr(from, end - from);
            if (line.rfind(unbound.linesOf, 0) != 0) expected += line;
            from = end;
        }
        EXPECT_NE(expected, all) << "routine " << unbound.id << " is called";
        EXPECT_EQ(session.take(), expected) << "routine " << unbound.id << " unbound";
    }
}

TEST(RecordLoop, AFreshOpenStartsAgainFromTheFirstRecord) {
    Session session(Blocks({2}));
    session.openOk();
    session.read();
    session.host.clear();
    session.openOk();
    session.read();
    EXPECT_EQ(session.take(), Rec(0, 1) + Rec(0, 2) + kEndOfData);
}

}  // namespace
}  // namespace zazid::reflex_test
