// Walks along the block chain: block sizes by exponent, lookups that find
// their block, that run off the end of the file, that meet a block numbered
// 0xFFFF or a size exponent the filter cannot take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reflex/session.h"

namespace zazid::reflex_test {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::FieldDef;
using testkit::LongText;

FieldDef Field(uint8_t type, uint8_t width = 10) {
    FieldDef field;
    field.name = "F";
    field.type = type;
    field.width = width;
    return field;
}

TEST(BlockSizes, ExponentsFrom0To14) {
    // The record of block b is the last slot of the block: found only when
    // the block's size is taken right. Exponent 14 is a block of 16 MB.
    for (uint8_t exponent : {0, 1, 3, 14}) {
        SCOPED_TRACE(int{exponent});
        DatabaseDef database;
        database.fields = {Field(testkit::kInteger)};
        database.blocks = {{exponent, {{int16_t{41}}}, std::nullopt},
                           {0, {{int16_t{42}}}, std::nullopt}};
        Session session(database);
        session.openOk();
        EXPECT_EQ(session.state().index[0].spanKB, 1 << exponent);
        session.read();
        EXPECT_EQ(session.host.records(),
                  (std::vector<std::vector<std::string>>{{"41"}, {"42"}}));
        // The last lookup of the open found the last data block.
        EXPECT_EQ(session.state().blockPos, session.state().index[1].pos);
        EXPECT_EQ(session.state().blockLimit, session.state().index[1].pos + 1024);
    }
}

TEST(Lookups, ALongTextLookupThatFindsNothingEndsAtTheEndOfTheFile) {
    // The long-text block's number is changed, so the walk from 512 x the
    // number meets no such block and stops at the end of the file, where the
    // text's length reads as negative: one empty piece.
    DatabaseDef database;
    database.fields = {Field(testkit::kLongText), Field(testkit::kInteger)};
    database.blocks = {{0, {{LongText{std::string(20, 'z')}, int16_t{3}}}, std::nullopt}};
    BuiltDatabase built = testkit::Build(database);
    testkit::PutWord(built.bytes, built.layout.longTextBlockPos[0] + testkit::kBlockNumberOffset,
                     0x0123);
    Session session(built.bytes);
    session.openOk();
    session.readRecord(RFX_RECORD_POS(0, 1));
    EXPECT_EQ(session.take(), "var \"\" 0 more=0\nfield int 3\nbreak 5 0x00000001\n");
    EXPECT_EQ(session.state().blockPos, static_cast<int32_t>(built.layout.fileSize));
    EXPECT_EQ(session.state().blockLimit, static_cast<int32_t>(built.layout.fileSize) + 1024);
}

TEST(Lookups, ABlockNumbered0xFFFFIsSkippedByTheAttributeLookup) {
    DatabaseDef database;
    database.fields = {Field(testkit::kText, 10), Field(testkit::kText, 11)};
    database.widths = {{0, 50}, {1, 51}};
    database.blocks = {{0, {{std::string("a"), std::string("b")}}, std::nullopt}};
    const BuiltDatabase built = testkit::Build(database);
    const struct {
        const char *what;
        bool renumberBlock;
        std::vector<int16_t> widths;
    } cases[] = {
        {"header and block both 0xFFFF: found, refused", true, {10, 11}},
        {"header 0xFFFF, no such block: the walk ends at the end of the file", false, {10, 11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = built.bytes;
        testkit::PutWord(bytes, testkit::kHeaderAttrBlock, 0xFFFF);
        if (c.renumberBlock) {
            testkit::PutWord(bytes, built.layout.attrBlockPos + testkit::kBlockNumberOffset, 0xFFFF);
        }
        Session session(bytes);
        session.openOk();
        EXPECT_EQ(session.state().fields[0].width, c.widths[0]);
        EXPECT_EQ(session.state().fields[1].width, c.widths[1]);
        session.read();
        EXPECT_EQ(session.host.records().size(), 1u);
    }
}

TEST(Lookups, AnExponentOver14BeforeTheDataEndsTheWalk) {
    // The attribute block stands between the field-definition block and the
    // data: with exponent 15 or 16 no walk gets past it, so the data chain
    // cannot be read and the open is refused.
    DatabaseDef database;
    database.fields = {Field(testkit::kInteger)};
    database.widths = {{0, 5}};
    const BuiltDatabase built = testkit::Build(database);
    for (uint8_t exponent : {15, 16, 200}) {
        SCOPED_TRACE(int{exponent});
        std::vector<uint8_t> bytes = built.bytes;
        testkit::PutByte(bytes, built.layout.attrBlockPos + testkit::kBlockExponentOffset, exponent);
        Session session(bytes);
        EXPECT_EQ(session.open(), RFX_OPEN_TOO_LARGE);
        EXPECT_EQ(session.state().fields[0].width, 10);
    }
}

}  // namespace
}  // namespace zazid::reflex_test
