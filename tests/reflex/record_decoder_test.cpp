// One record read directly: every value encoding and null pattern, text
// pieces, long texts inline and in blocks, unknown types, record slots and
// records longer than the record buffer, and positions the host gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/case_names.h"
#include "format/layout.h"
#include "tests/reflex/session.h"

namespace zazid::reflex_test {
namespace {

using testkit::DatabaseDef;
using testkit::FieldDef;
using testkit::LongText;
using testkit::Null;
using testkit::RawNumber;
using testkit::RawWord;
using testkit::Record;
using testkit::Value;

std::string Quote(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string Var(const std::string &text, int more = 0) {
    return "var " + Quote(text) + " " + std::to_string(text.size()) +
           " more=" + std::to_string(more) + "\n";
}

std::string MoreVar(const std::string &text, int more = 0) {
    return "morevar " + Quote(text) + " " + std::to_string(text.size()) +
           " more=" + std::to_string(more) + "\n";
}

FieldDef Field(uint8_t type, std::string name = "F") {
    FieldDef field;
    field.name = std::move(name);
    field.type = type;
    return field;
}

DatabaseDef OneBlock(std::vector<FieldDef> fields, std::vector<Record> records) {
    DatabaseDef database;
    database.fields = std::move(fields);
    database.blocks.push_back({2, std::move(records), std::nullopt});
    return database;
}

// What the host receives for record `record` of entry 0, after the section,
// up to and including its break.
std::string ReadOne(Session &session, int16_t record = 1) {
    session.openOk();
    session.section();
    session.host.clear();
    session.readRecord(RFX_RECORD_POS(0, record));
    return session.take();
}

std::string Break(uint32_t position) {
    char line[32];
    std::snprintf(line, sizeof line, "break 5 0x%08x\n", position);
    return line;
}

// Each value is stored in a record of one field followed by an integer 77,
// which shows that the value took exactly its bytes.
struct ValueCase {
    const char *what;
    uint8_t type;
    Value value;
    std::string expected;  // the calls for the value, before the integer's
};

void PrintTo(const ValueCase &c, std::ostream *out) { *out << c.what; }

RawNumber NumberBytes(uint8_t byte6, uint8_t byte7) {
    RawNumber raw{};
    raw.bytes[6] = byte6;
    raw.bytes[7] = byte7;
    return raw;
}

const std::string k128(128, 'a');
const std::string k127(127, 'b');

const ValueCase kValueCases[] = {
    {"number", testkit::kNumber, 1.5, "field number 1.5\n"},
    {"number null pattern", testkit::kNumber, Null{}, "field null\n"},
    {"positive infinity is null", testkit::kNumber, NumberBytes(0xF0, 0x7F), "field null\n"},
    {"a NaN is null", testkit::kNumber, NumberBytes(0xF8, 0x7F), "field null\n"},
    {"negative infinity", testkit::kNumber, NumberBytes(0xF0, 0xFF), "field number -inf\n"},
    {"one exponent bit clear", testkit::kNumber, NumberBytes(0xEF, 0x7F),
     "field number 1.7415152243978685e+308\n"},
    {"date 0 is null", testkit::kDate, uint16_t{0}, "field null\n"},
    {"date 1", testkit::kDate, uint16_t{1}, "field int 1\n"},
    {"date 65535 is unsigned", testkit::kDate, uint16_t{65535}, "field int 65535\n"},
    {"integer 0x8000 is null", testkit::kInteger, RawWord{0x8000}, "field null\n"},
    {"integer 0xFFFF is -1", testkit::kInteger, RawWord{0xFFFF}, "field int -1\n"},
    {"integer 0", testkit::kInteger, int16_t{0}, "field int 0\n"},
    {"integer 32767", testkit::kInteger, int16_t{32767}, "field int 32767\n"},
    {"text offset 0", testkit::kText, RawWord{0}, Var("")},
    {"text offset 1", testkit::kText, RawWord{1}, Var("")},
    {"empty text", testkit::kText, std::string(), Var("")},
    {"text", testkit::kText, std::string("Reflex"), Var("Reflex")},
    {"text of 128", testkit::kText, k128, Var(k128)},
    {"text of 129", testkit::kText, k128 + "z", Var(k128, 1) + MoreVar("z")},
    {"text of 255", testkit::kText, k128 + k127, Var(k128, 1) + MoreVar(k127)},
    {"inline long text of 11", testkit::kLongText, LongText{"abcdefghijk", LongText::Placement::Inline},
     Var("abcdefghijk")},
    {"inline long text ended by NUL", testkit::kLongText, LongText{"abc", LongText::Placement::Inline},
     Var("abc")},
    {"empty inline long text", testkit::kLongText, Null{}, Var("")},
    {"long text of 0 in a block", testkit::kLongText, LongText{"", LongText::Placement::Block},
     Var("")},
    {"long text of 5 in a block", testkit::kLongText, LongText{"hello", LongText::Placement::Block},
     Var("hello")},
    {"long text of 128 in a block", testkit::kLongText, LongText{k128, LongText::Placement::Block},
     Var(k128)},
    {"long text of 300", testkit::kLongText, LongText{std::string(300, 'x')},
     Var(std::string(128, 'x'), 1) + MoreVar(std::string(128, 'x'), 1) +
         MoreVar(std::string(44, 'x'))},
    {"only the last long text piece loses a control byte at its end", testkit::kLongText,
     LongText{std::string(127, 'c') + "\r" + std::string(127, 'd') + '\0' + "tail\n"},
     Var(std::string(127, 'c') + "\r", 1) + MoreVar(std::string(127, 'd') + '\0', 1) +
         MoreVar("tail")},
    {"long text piece ending in a tab loses it", testkit::kLongText,
     LongText{"tab\t", LongText::Placement::Block}, Var("tab")},
    {"long text piece ending in 0xFF keeps it", testkit::kLongText,
     LongText{"ends\xff", LongText::Placement::Block}, Var("ends\xff")},
    {"long text in a block that is not there", testkit::kLongText, RawWord{0x7000}, Var("")},
    {"type 0 takes no bytes", testkit::kNoValue, Null{}, "field null\n"},
    {"unknown type steps over its word", 7, RawWord{0x1234}, "field null\n"},
    {"type 255 steps over its word", 255, RawWord{0xFFFF}, "field null\n"},
};

class ValueEncoding : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueEncoding, PassesTheStoredValue) {
    const ValueCase &c = GetParam();
    Session session(OneBlock({Field(c.type), Field(testkit::kInteger)},
                             {{c.value, int16_t{77}}}));
    EXPECT_EQ(ReadOne(session), c.expected + "field int 77\n" + Break(RFX_RECORD_POS(0, 1)));
}

INSTANTIATE_TEST_SUITE_P(Values, ValueEncoding, testing::ValuesIn(kValueCases),
                         tests::NamedBy<&ValueCase::what>());

// An inline long text ends at its first NUL, whatever follows it, or after
// its 11 bytes: every length, with bytes other than 0 behind the NUL.
TEST(InlineLongTexts, EndAtTheFirstNulOrAfterElevenBytes) {
    constexpr size_t kInlineMax = 11;
    for (size_t length = 0; length <= kInlineMax; ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i);
        std::string stored = text;
        if (length < kInlineMax) stored += '\0';
        while (stored.size() < kInlineMax) stored += 'x';
        Session session(OneBlock({Field(testkit::kLongText), Field(testkit::kInteger)},
                                 {{LongText{stored, LongText::Placement::Inline}, int16_t{77}}}));
        EXPECT_EQ(ReadOne(session), Var(text) + "field int 77\n" + Break(RFX_RECORD_POS(0, 1)))
            << "length " << length;
    }
}

TEST(LongTextBlocks, ATextOfSeveralPiecesArrivesWhole) {
    std::string text;
    for (int i = 0; text.size() < 1000; ++i) text += "word" + std::to_string(i) + " ";
    text.resize(1000);
    Session session(OneBlock({Field(testkit::kLongText)}, {{LongText{text}}}));
    session.openOk();
    session.read();
    ASSERT_EQ(session.host.records().size(), 1u);
    EXPECT_EQ(session.host.records()[0][0], text);
    // 7 pieces of 128 and one of 104; only the first through SoRtnVarField.
    int pieces = 0;
    for (const testkit::OutputCall &call : session.host.calls) {
        if (call.id == SO_RTN_VAR_FIELD || call.id == SO_RTN_MORE_VAR_FIELD) {
            EXPECT_EQ(call.id, pieces == 0 ? SO_RTN_VAR_FIELD : SO_RTN_MORE_VAR_FIELD);
            EXPECT_EQ(call.args[0], pieces < 7 ? 128 : 104);
            EXPECT_EQ(call.args[1], pieces < 7 ? 1 : 0);
            ++pieces;
        }
    }
    EXPECT_EQ(pieces, 8);
}

// Control bytes at the end of a piece: every piece but the last passes all
// its bytes, the last drops a control byte that ends it.
TEST(LongTextBlocks, OnlyTheLastPieceDropsAControlByteAtItsEnd) {
    auto withControls = [](size_t length) {
        std::string text(length, 'x');
        const char controls[] = {'\r', '\n', '\t', '\0', '\x1f'};
        for (size_t at = 127, i = 0; at < length; at += 128, ++i) text[at] = controls[i % 5];
        return text;
    };
    const std::string whole = withControls(640);  // five full pieces
    const struct {
        const char *what;
        std::string stored;
        std::string received;
    } cases[] = {
        {"controls at 127, 255, ... and a last piece of letters", whole + "end", whole + "end"},
        {"controls ending the first four pieces", withControls(600), withControls(600)},
        {"a last piece ending in CR", whole + "end\r", whole + "end"},
        {"a last piece that is only a LF", whole + "\n", whole},
        {"a full last piece ending in a control", whole, whole.substr(0, 639)},
    };
    for (const auto &c : cases) {
        Session session(OneBlock({Field(testkit::kLongText)}, {{LongText{c.stored}}}));
        session.openOk();
        session.read();
        ASSERT_EQ(session.host.records().size(), 1u) << c.what;
        EXPECT_EQ(session.host.records()[0][0], c.received) << c.what;
    }
}

TEST(LongTextBlocks, ABlockWhoseLookupFailsGivesOneEmptyPiece) {
    // A size exponent of 16 ends the long-text lookup with -1.
    testkit::BuiltDatabase built = testkit::Build(
        OneBlock({Field(testkit::kLongText), Field(testkit::kInteger)},
                 {{LongText{std::string(40, 'q')}, int16_t{5}}}));
    ASSERT_EQ(built.layout.longTextBlockPos.size(), 1u);
    testkit::PutByte(built.bytes, built.layout.longTextBlockPos[0] + testkit::kBlockExponentOffset,
                     16);
    Session session(built.bytes);
    EXPECT_EQ(ReadOne(session), Var("") + "field int 5\n" + Break(RFX_RECORD_POS(0, 1)));
}

TEST(TextValues, BytesPastTheEndOfTheDataComeOutAsFF) {
    // The data block (at 4096, 4 KB) ends the file, and record 1's offset
    // word is its last two bytes. Offset 0x0FFF points at the word's high
    // byte, 0x0F, read as the text's length: the 15 bytes behind it lie past
    // the end of the file.
    Session session(OneBlock({Field(testkit::kText)}, {{RawWord{0x0FFF}}}));
    EXPECT_EQ(ReadOne(session), Var(std::string(15, '\xff')) + Break(RFX_RECORD_POS(0, 1)));
}

TEST(TextValues, TheOffsetIsSigned) {
    // A record of the second block points back into the first block (at
    // 4096, 4 KB), at the first text laid there (offset 16).
    DatabaseDef database;
    database.fields = {Field(testkit::kText)};
    database.blocks = {{2, {{std::string("hello")}}, std::nullopt},
                       {2, {{RawWord{static_cast<uint16_t>(4096 + 16 - 8192)}}}, std::nullopt}};
    testkit::BuiltDatabase built = testkit::Build(database);
    ASSERT_EQ(built.layout.dataBlockPos[1], 8192u);
    Session session(built.bytes);
    session.openOk();
    session.readRecord(RFX_RECORD_POS(1, 1));
    EXPECT_EQ(session.take(), Var("hello") + Break(RFX_RECORD_POS(1, 1)));
}

// Records of two type-1 texts, laid one after the other. A host may deliver
// less than the buffer after a seek (the test host gives 256 bytes, then
// doubles), so the second text starts in the window of the first and, by
// the first one's length, lies wholly in it, straddles its end, has its
// length byte as the window's last byte or starts just past it. Every text
// arrives whole, in the same calls as through a buffer that holds the file.
TEST(TextValues, TextsAcrossTheBufferEndArriveAsFromAWholeFileBuffer) {
    const int kFirstLengths[] = {100, 127, 200, 254, 255};
    const int kSecondLengths[] = {1, 60, 128};
    constexpr uint8_t kExponent8K = 3;
    constexpr uint32_t kSmallKilobytes = 1;
    constexpr uint32_t kWholeKilobytes = 64;
    const auto textOf = [](int length, char from) {
        std::string text(static_cast<size_t>(length), from);
        for (int i = 0; i < length; ++i) text[static_cast<size_t>(i)] = static_cast<char>(from + i % 26);
        return text;
    };
    std::vector<Record> records;
    std::vector<std::vector<std::string>> expected;
    for (const int first : kFirstLengths) {
        for (const int second : kSecondLengths) {
            records.push_back({textOf(first, 'a'), textOf(second, 'A')});
            expected.push_back({textOf(first, 'a'), textOf(second, 'A')});
        }
    }
    DatabaseDef database;
    database.fields = {Field(testkit::kText), Field(testkit::kText)};
    database.blocks.push_back({kExponent8K, records, std::nullopt});
    const std::vector<uint8_t> bytes = testkit::Build(database).bytes;

    Session small(bytes, kSmallKilobytes);
    Session whole(bytes, kWholeKilobytes);
    for (Session *session : {&small, &whole}) {
        session->openOk();
        session->read();
    }
    EXPECT_EQ(small.host.records(), expected);
    EXPECT_EQ(small.take(), whole.take());
    EXPECT_GT(small.file().calls(host::FileSlot::Read), whole.file().calls(host::FileSlot::Read));
}

TEST(TextValues, ALengthReadPastTheEndGivesAnEmptyPiece) {
    Session session(OneBlock({Field(testkit::kText)}, {{RawWord{0x7FFF}}}));
    EXPECT_EQ(ReadOne(session), Var("") + Break(RFX_RECORD_POS(0, 1)));
}

// Record slots lie from the end of the block towards its start: a block at
// 4096 of 2 KB with records of 30 bytes holds record 1 from 6122 and record
// 2 from 6092 (each read starting 8 bytes into its slot).
TEST(RecordSlots, RecordsAreReadFromTheEndOfTheirBlock) {
    const std::vector<FieldDef> fields = {Field(testkit::kNumber), Field(testkit::kNumber),
                                          Field(testkit::kInteger), Field(testkit::kDate),
                                          Field(testkit::kInteger)};
    DatabaseDef database;
    database.fields = fields;
    database.blocks.push_back(
        {1, {{2.25, -3.5, int16_t{-7}, uint16_t{40000}, int16_t{8}},
             {0.0, 1e300, int16_t{32767}, uint16_t{1}, int16_t{-32767}}},
         std::nullopt});
    testkit::BuiltDatabase built = testkit::Build(database);
    ASSERT_EQ(built.layout.dataBlockPos[0], 4096u);
    ASSERT_EQ(built.layout.recordLen, 30);
    Session session(built.bytes);
    session.openOk();
    session.section();
    session.host.clear();
    session.read();
    EXPECT_EQ(session.take(),
              "field number 2.25\nfield number -3.5\nfield int -7\nfield int 40000\n"
              "field int 8\nbreak 5 0x00000000\n"
              "field number 0\nfield number 1.0000000000000001e+300\nfield int 32767\n"
              "field int 1\nfield int -32767\nbreak 5 0x00000001\n"
              "break 2 0x00000000\n");
}

TEST(RecordSlots, ANegativeRecordOffsetAbortsAndTheReadGoesOn) {
    // A record count far beyond the block puts the slot before the file's
    // start: the host is told, and the record is still read from there (all
    // its bytes then lie outside the file and read as 0xFF).
    DatabaseDef database = OneBlock({Field(testkit::kInteger)}, {{int16_t{1}}});
    database.blocks[0].recCountOverride = 32767;
    Session session(database);
    EXPECT_EQ(ReadOne(session, 32767),
              "abort 9\nfield int -1\n" + Break(RFX_RECORD_POS(0, 32767)));
}

// Records longer than the 1028-byte record buffer are read in windows; the
// host sees every field as stored. Record lengths around the buffer's size
// (8 bytes of every read lie past the last field), with a long-text field
// crossing the end of the first window from 1044 bytes on.
TEST(LongRecords, EveryFieldOfARecordLongerThanTheBufferIsDecoded) {
    const struct {
        int longTexts;
        int integers;
    } shapes[] = {{72, 6}, {72, 10}, {72, 11}, {73, 0}, {74, 0}, {75, 0}, {100, 0}, {250, 0}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(8 + 14 * shape.longTexts + 2 * shape.integers);
        std::vector<FieldDef> fields;
        Record first, second;
        std::vector<std::string> expectFirst, expectSecond;
        for (int i = 0; i < shape.longTexts; ++i) {
            fields.push_back(Field(testkit::kLongText, "L" + std::to_string(i)));
            const std::string a = "r1f" + std::to_string(i);
            const std::string b = "r2-" + std::to_string(i * 7);
            first.push_back(LongText{a});
            second.push_back(LongText{b});
            expectFirst.push_back(a);
            expectSecond.push_back(b);
        }
        for (int i = 0; i < shape.integers; ++i) {
            fields.push_back(Field(testkit::kInteger, "I" + std::to_string(i)));
            first.push_back(static_cast<int16_t>(i));
            second.push_back(static_cast<int16_t>(-i));
            expectFirst.push_back(std::to_string(i));
            expectSecond.push_back(std::to_string(-i));
        }
        DatabaseDef database;
        database.fields = fields;
        database.blocks.push_back({3, {first, second}, std::nullopt});
        Session session(database);
        session.openOk();
        EXPECT_EQ(session.state().recordLen, 8 + 14 * shape.longTexts + 2 * shape.integers);
        // The routine table follows the record buffer in the instance
        // record: no byte of a record may reach it.
        const auto *proc = reinterpret_cast<const RfxProc *>(&session.state());
        std::vector<SoRoutine> routines(std::begin(proc->rtns), std::end(proc->rtns));
        session.read();
        EXPECT_TRUE(std::equal(routines.begin(), routines.end(), std::begin(proc->rtns)));
        EXPECT_EQ(session.host.records(),
                  (std::vector<std::vector<std::string>>{expectFirst, expectSecond}));
    }
}

TEST(LongRecords, MixedWidthsAcrossEveryWindowEnd) {
    // Numbers, dates, texts and long texts in a record of 8 + 250 x ~7 bytes:
    // fields of every width meet the end of a window somewhere.
    std::vector<FieldDef> fields;
    Record record;
    std::vector<std::string> expected;
    const uint8_t types[] = {testkit::kNumber, testkit::kLongText, testkit::kDate, testkit::kText,
                             testkit::kInteger, testkit::kLongText, testkit::kNumber};
    for (int i = 0; i < 250; ++i) {
        const uint8_t type = types[i % 7];
        fields.push_back(Field(type, "M" + std::to_string(i)));
        switch (type) {
        case testkit::kNumber:
            record.push_back(i + 0.5);
            expected.push_back(std::to_string(i) + ".5");
            break;
        case testkit::kDate:
            record.push_back(static_cast<uint16_t>(1000 + i));
            expected.push_back(std::to_string(1000 + i));
            break;
        case testkit::kInteger:
            record.push_back(static_cast<int16_t>(-i));
            expected.push_back(std::to_string(-i));
            break;
        case testkit::kText:
            record.emplace_back(std::in_place_type<std::string>, "t" + std::to_string(i));
            expected.push_back("t" + std::to_string(i));
            break;
        default:
            record.emplace_back(std::in_place_type<LongText>, "lt" + std::to_string(i));
            expected.push_back("lt" + std::to_string(i));
            break;
        }
    }
    DatabaseDef database;
    database.fields = fields;
    database.blocks.push_back({3, {record}, std::nullopt});
    Session session(database);
    session.openOk();
    ASSERT_GT(session.state().recordLen, zazid::kRecordBufSize + 700);
    session.section();
    session.read();
    ASSERT_EQ(session.host.records().size(), 1u);
    EXPECT_EQ(session.host.records()[0], expected);
}

// A direct read names its record by entry (bits 16-31) and record (bits
// 0-15). Positions outside the index are refused with an abort and leave
// the state as it was.
class DirectReads : public testing::Test {
protected:
    DirectReads() : session(Database()) {}

    static DatabaseDef Database() {
        DatabaseDef database;
        database.fields = {Field(testkit::kInteger)};
        for (int16_t block = 0; block < 3; ++block) {
            std::vector<Record> records;
            for (int16_t r = 1; r <= 4; ++r) records.push_back({int16_t(block * 10 + r)});
            database.blocks.push_back({0, records, std::nullopt});
        }
        return database;
    }

    Session session;
};

TEST_F(DirectReads, ReadTheRecordNamedAndStandAfterIt) {
    session.openOk();
    EXPECT_EQ(session.readRecord(0x20003), 0);
    EXPECT_EQ(session.take(), "field int 23\nbreak 5 0x00020003\n");
    EXPECT_EQ(session.state().nextPos, 0x20003u);
    EXPECT_EQ(session.state().curBlock, 2);
    EXPECT_EQ(session.state().recInBlock, 3);
}

TEST_F(DirectReads, TheLastRecordOfAnEntryMovesToTheNextEntry) {
    session.openOk();
    session.readRecord(RFX_RECORD_POS(0, 4));
    EXPECT_EQ(session.take(), "field int 4\nbreak 5 0x00000004\n");
    EXPECT_EQ(session.state().curBlock, 1);
    EXPECT_EQ(session.state().recInBlock, 0);
    EXPECT_EQ(session.state().nextPos, RFX_RECORD_POS(1, 0));
    EXPECT_EQ(session.tell(), static_cast<uint32_t>(session.state().index[1].pos));
}

TEST_F(DirectReads, TheBreakResultIsReturnedAndKept) {
    session.openOk();
    session.host.breakResult = [](uint32_t) { return 7; };
    EXPECT_EQ(session.readRecord(RFX_RECORD_POS(1, 1)), 7);
    EXPECT_EQ(session.state().stopFlag, 7);
}

TEST_F(DirectReads, PositionsOutsideTheIndexAreRefused) {
    session.openOk();
    session.readRecord(RFX_RECORD_POS(1, 2));
    session.host.clear();
    RfxState before;
    std::memcpy(&before, &session.state(), sizeof before);
    const uint32_t refused[] = {
        RFX_RECORD_POS(0, 0),  RFX_RECORD_POS(0, 5),  RFX_RECORD_POS(0, -1),
        RFX_RECORD_POS(2, 5),  RFX_RECORD_POS(3, 1),  RFX_RECORD_POS(-1, 1),
        RFX_RECORD_POS(99, 1), RFX_RECORD_POS(100, 1), RFX_RECORD_POS(0x7FFF, 0x7FFF),
        0xFFFFFFFFu,
    };
    for (const uint32_t position : refused) {
        SCOPED_TRACE(position);
        EXPECT_EQ(session.readRecord(position), 0);
        EXPECT_EQ(session.take(), "abort 9\n");
        EXPECT_EQ(std::memcmp(&before, &session.state(), sizeof before), 0);
    }
}

TEST(UnopenedDecoder, ADirectReadOnlyAborts) {
    // Never opened, and opened with a field count over 250.
    testkit::BuiltDatabase built = testkit::Build(OneBlock({Field(testkit::kInteger)}, {{int16_t{1}}}));
    Session unopened(built.bytes);
    EXPECT_EQ(unopened.readRecord(RFX_RECORD_POS(0, 1)), 0);
    EXPECT_EQ(unopened.take(), "abort 9\n");

    testkit::PutWord(built.bytes, built.layout.fieldBlockPos + testkit::kFieldCountOffset, 251);
    Session refused(built.bytes);
    EXPECT_EQ(refused.open(), RFX_OPEN_TOO_LARGE);
    EXPECT_EQ(refused.readRecord(RFX_RECORD_POS(0, 1)), 0);
    EXPECT_EQ(refused.take(), "abort 9\n");
}

}  // namespace
}  // namespace zazid::reflex_test
