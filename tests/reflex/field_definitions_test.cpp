// The section: its calls in order, the field definition record for each
// type, format and flag combination (with the words a type leaves alone
// carried over from the field before), names, and both walks over field
// tables that cross page boundaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/reflex/session.h"

namespace zazid::reflex_test {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::FieldDef;

FieldDef Field(std::string name, uint8_t type, uint8_t format = '$', uint8_t flags = 0,
               uint8_t align = 0, uint8_t width = 10) {
    FieldDef field;
    field.name = std::move(name);
    field.type = type;
    field.format = format;
    field.flags = flags;
    field.align = align;
    field.width = width;
    return field;
}

std::string Section(Session &session) {
    session.host.clear();
    EXPECT_EQ(session.section(), 0);
    return session.take();
}

const std::string kSectionStart = "sectionkind 2 0 0\nbeginfields\n";
const std::string kSectionEnd = "endfields\nsectionattr 84 2415020 0 0\n";

TEST(Section, DefinitionsInTableOrderWithWordsCarriedOver) {
    Session session(Fields({
        Field("Name", testkit::kText, '$', 0, 0, 30),
        Field("Day", testkit::kDate, '1', 7, 2),
        Field("Note", testkit::kText, '$', 0, 3),
        Field("Cost", testkit::kNumber, '$', 4, 1),
        Field("Qty", testkit::kInteger, '#', 9, 4),
        Field("Memo", testkit::kLongText),
        Field("Price", testkit::kNumber, '#', 2),
        Field("Odd", 7),
        Field("When", testkit::kDate, '2', 0),
        Field("Then", testkit::kDate, 'x', 6),
        Field("Rate", testkit::kNumber, '!', 5),
        Field("Part", testkit::kNumber, '"', 3),
        Field("Pct", testkit::kNumber, '%', 1),
        Field("Amp", testkit::kNumber, '&', 8),
        Field("Blank", testkit::kNoValue),
    }));
    session.openOk();
    EXPECT_EQ(Section(session),
              kSectionStart +
                  "fieldinfo \"Name\" width=30 type=12 sub=0 flags=0x0 param=0 align=1\n"
                  "fieldinfo \"Day\" width=10 type=0 sub=6 flags=0x214100 param=1672 align=3\n"
                  "fieldinfo \"Note\" width=10 type=12 sub=6 flags=0x214100 param=1672 align=2\n"
                  "fieldinfo \"Cost\" width=10 type=4 sub=6 flags=0x0 param=4 align=1\n"
                  "fieldinfo \"Qty\" width=10 type=0 sub=0 flags=0x0 param=0 align=1\n"
                  "fieldinfo \"Memo\" width=10 type=12 sub=0 flags=0x0 param=0 align=1\n"
                  "fieldinfo \"Price\" width=10 type=4 sub=1 flags=0x8 param=2 align=1\n"
                  "fieldinfo \"Odd\" width=10 type=10 sub=1 flags=0x8 param=2 align=1\n"
                  "fieldinfo \"When\" width=10 type=0 sub=6 flags=0x200 param=1616 align=1\n"
                  "fieldinfo \"Then\" width=10 type=0 sub=6 flags=0x9800 param=1672 align=1\n"
                  "fieldinfo \"Rate\" width=10 type=4 sub=0 flags=0x0 param=1 align=1\n"
                  "fieldinfo \"Part\" width=10 type=4 sub=3 flags=0x0 param=3 align=1\n"
                  "fieldinfo \"Pct\" width=10 type=4 sub=0 flags=0x8 param=1 align=1\n"
                  "fieldinfo \"Amp\" width=10 type=4 sub=0 flags=0x0 param=1 align=1\n"
                  "fieldinfo \"Blank\" width=10 type=10 sub=0 flags=0x0 param=1 align=1\n" +
                  kSectionEnd);
    // A second section gives the same calls.
    const std::string first = Section(session);
    EXPECT_EQ(Section(session), first);
}

// Date display words by format and flag bits 0 to 2; the other bits of the
// flags byte do nothing.
TEST(Section, DateDisplayWords) {
    const struct {
        uint8_t format;
        uint8_t flags;
        uint32_t displayFlags;
        uint32_t param;
    } cases[] = {
        {'1', 0, 0x100, 1672},    {'1', 1, 0x200100, 1672}, {'1', 2, 0x4100, 1672},
        {'1', 4, 0x10100, 1672},  {'1', 7, 0x214100, 1672}, {'2', 0, 0x200, 1616},
        {'2', 2, 0x2200, 1616},   {'2', 5, 0x210200, 1616}, {'0', 0, 0x800, 1672},
        {'0', 6, 0x9800, 1672},   {'0', 0xF8, 0x800, 1672}, {'0', 0xFF, 0x209800, 1672},
    };
    std::vector<FieldDef> fields;
    for (const auto &c : cases) fields.push_back(Field("D", testkit::kDate, c.format, c.flags));
    Session session(Fields(fields));
    session.openOk();
    session.section();
    std::vector<const SoFieldInfo *> infos;
    for (const testkit::OutputCall &call : session.host.calls) {
        if (call.id == SO_RTN_FIELD_INFO) infos.push_back(&call.info);
    }
    ASSERT_EQ(infos.size(), std::size(cases));
    for (size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(infos[i]->size, 68u);
        EXPECT_EQ(infos[i]->typeCode, 0u);
        EXPECT_EQ(infos[i]->subtype, 6u);
        EXPECT_EQ(infos[i]->displayFlags, cases[i].displayFlags);
        EXPECT_EQ(infos[i]->displayParam, cases[i].param);
    }
}

TEST(Section, WidthsFromTheAttributeBlock) {
    DatabaseDef database = Fields({Field("A", testkit::kText, '$', 0, 0, 200),
                                   Field("B", testkit::kText, '$', 0, 0, 5)});
    database.widths = {{1, 255}};
    Session session(database);
    session.openOk();
    EXPECT_EQ(Section(session),
              kSectionStart +
                  "fieldinfo \"A\" width=200 type=12 sub=0 flags=0x0 param=0 align=1\n"
                  "fieldinfo \"B\" width=255 type=12 sub=0 flags=0x0 param=0 align=1\n" +
                  kSectionEnd);
}

TEST(Section, WithoutFieldsOrWithoutAnOpenOnlyTheFrameIsSent) {
    const std::string frame = kSectionStart + kSectionEnd;
    Session empty(Fields({}));
    empty.openOk();
    EXPECT_EQ(Section(empty), frame);

    BuiltDatabase built = testkit::Build(Fields({Field("A", testkit::kText)}));
    Session unopened(built.bytes);
    EXPECT_EQ(Section(unopened), frame);

    testkit::PutWord(built.bytes, built.layout.fieldBlockPos + testkit::kFieldCountOffset, 0x8001);
    Session refused(built.bytes);
    EXPECT_EQ(refused.open(), RFX_OPEN_TOO_LARGE);
    EXPECT_EQ(Section(refused), frame);
}

TEST(Section, LeavesTheStreamWhereItStood) {
    DatabaseDef database = Fields({Field("A", testkit::kText), Field("B", testkit::kNumber)});
    database.blocks = {{0, {{std::string("a"), 2.0}}, std::nullopt}};
    Session session(database);
    session.openOk();
    const uint32_t before = session.tell();
    session.section();
    EXPECT_EQ(session.tell(), before);
    // The records are still read from the start.
    session.read();
    EXPECT_EQ(session.host.records().size(), 1u);
}

// Names: up to 39 bytes arrive, stored bytes are not converted, and a
// length of 0 or less is an empty name.
TEST(Names, AreCutAt39BytesAndPassedAsStored) {
    const std::string long50(50, 'n');
    const std::string long300 = std::string(39, 'L') + std::string(261, 'x');
    Session session(Fields({Field(long50, testkit::kText), Field("after", testkit::kDate),
                            Field("", testkit::kInteger), Field("\xe9t\xe9", testkit::kText),
                            Field(long300, testkit::kNumber), Field("last", testkit::kInteger)}));
    session.openOk();
    std::vector<std::string> names;
    std::vector<uint32_t> types;
    std::vector<SoFieldInfo> infos;
    session.section();
    for (const testkit::OutputCall &call : session.host.calls) {
        if (call.id != SO_RTN_FIELD_INFO) continue;
        names.emplace_back(call.info.name);
        types.push_back(call.info.typeCode);
        infos.push_back(call.info);
    }
    EXPECT_EQ(names, (std::vector<std::string>{std::string(39, 'n'), "after", "", "\xe9t\xe9",
                                                std::string(39, 'L'), "last"}));
    // The type bytes were found behind names of every length.
    EXPECT_EQ(types, (std::vector<uint32_t>{12, 0, 0, 12, 4, 0}));
    // One record serves every field: behind "after" and its NUL stand the
    // bytes the longer name before it left there.
    ASSERT_EQ(infos.size(), 6u);
    constexpr size_t kStored = 39;
    constexpr size_t kAfterNul = sizeof "after";
    EXPECT_EQ(std::string(infos[1].name + kAfterNul, kStored - kAfterNul),
              std::string(kStored - kAfterNul, 'n'));
}

TEST(Names, ANegativeNameLengthIsAnEmptyName) {
    BuiltDatabase built = testkit::Build(
        Fields({Field("", testkit::kDate), Field("next", testkit::kText)}));
    testkit::PutWord(built.bytes, built.layout.fieldEntryPos[0] + 3, 0xFFF0);
    Session session(built.bytes);
    session.openOk();
    EXPECT_EQ(session.state().fields[0].type, testkit::kDate);
    EXPECT_EQ(Section(session),
              kSectionStart +
                  "fieldinfo \"\" width=10 type=0 sub=6 flags=0x800 param=1672 align=1\n"
                  "fieldinfo \"next\" width=10 type=12 sub=6 flags=0x800 param=1672 align=1\n" +
                  kSectionEnd);
}

// Entries around the first page boundary of the field-definition block
// (at 2048 + 1024): a first field whose name is n bytes long puts the
// second entry at 2067 + 16 + n, so that as n runs, the second entry starts
// before, on and after the boundary, and its name or its type byte crosses
// it. Both walks must meet every entry: the names, the types and the values
// of a record all come out right.
TEST(PageBoundaries, EntriesAndNamesAcrossTheFirstBoundary) {
    for (int n = 950; n <= 1010; ++n) {
        SCOPED_TRACE(n);
        DatabaseDef database = Fields({Field(std::string(static_cast<size_t>(n), 'a'),
                                             testkit::kInteger),
                                       Field("ABCDEFGHIJ", testkit::kDate),
                                       Field("third", testkit::kText),
                                       Field("fourth", testkit::kInteger)});
        database.blocks.push_back(
            {0, {{int16_t{-2}, uint16_t{4000}, std::string("txt"), int16_t{9}}}, std::nullopt});
        BuiltDatabase built = testkit::Build(database);
        ASSERT_EQ(built.layout.fieldBlockPos, 2048u);
        Session session(built.bytes);
        session.openOk();
        std::vector<std::string> names;
        session.section();
        for (const testkit::OutputCall &call : session.host.calls) {
            if (call.id == SO_RTN_FIELD_INFO) names.emplace_back(call.info.name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{std::string(39, 'a'), "ABCDEFGHIJ", "third",
                                                    "fourth"}));
        session.read();
        EXPECT_EQ(session.host.records(),
                  (std::vector<std::vector<std::string>>{{"-2", "4000", "txt", "9"}}));
    }
}

TEST(PageBoundaries, TheExampleEntryAt3060) {
    // The second entry starts at 3060; its 10-byte name runs 3065-3071 and
    // 3078-3080, its type byte stands at 3083.
    BuiltDatabase built = testkit::Build(Fields({Field(std::string(977, 'a'), testkit::kText),
                                                 Field("ABCDEFGHIJ", testkit::kDate),
                                                 Field("next", testkit::kNumber)}));
    ASSERT_EQ(built.layout.fieldEntryPos[1], 3060u);
    EXPECT_EQ(built.bytes[3083], testkit::kDate);
    Session session(built.bytes);
    session.openOk();
    EXPECT_EQ(session.state().fields[1].type, testkit::kDate);
    EXPECT_EQ(session.state().fields[2].type, testkit::kNumber);
    const std::string dump = Section(session);
    EXPECT_NE(dump.find("fieldinfo \"ABCDEFGHIJ\" width=10 type=0 sub=6"), std::string::npos);
    EXPECT_NE(dump.find("fieldinfo \"next\" width=10 type=4"), std::string::npos);
}

TEST(PageBoundaries, ALargeFieldBlockWithManyBoundaries) {
    // 250 fields with names of 20 to 69 bytes fill a field-definition block
    // of 16 KB, crossing a boundary every 1024 bytes; names and types of
    // every field arrive.
    std::vector<FieldDef> fields;
    std::vector<std::string> expected;
    const uint8_t types[] = {testkit::kText, testkit::kNumber, testkit::kDate, testkit::kInteger,
                             testkit::kLongText};
    for (int i = 0; i < 250; ++i) {
        std::string name = "field" + std::to_string(i) + "_";
        name += std::string(static_cast<size_t>(20 + i % 50) - name.size(), static_cast<char>('a' + i % 26));
        fields.push_back(Field(name, types[i % 5]));
        expected.push_back(name.substr(0, 39));
    }
    Session session(Fields(fields));
    session.openOk();
    session.section();
    std::vector<std::string> names;
    size_t i = 0;
    for (const testkit::OutputCall &call : session.host.calls) {
        if (call.id != SO_RTN_FIELD_INFO) continue;
        names.emplace_back(call.info.name);
        EXPECT_EQ(session.state().fields[i].type, types[i % 5]) << "field " << i;
        ++i;
    }
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace zazid::reflex_test
