// Whole databases at the filter's limits, opened and read completely: 250
// fields, 99 data blocks, 100 000 records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reflex/session.h"

namespace zazid::reflex_test {
namespace {

using testkit::DatabaseDef;
using testkit::FieldDef;
using testkit::LongText;
using testkit::Record;
using testkit::Value;

// Builds databases in memory and, in the same loops, the texts the host should receive for them,
// so stored and expected values come from the same counters. Each test hands both to
// ExpectReadCompletely, which opens the database, asks for the section, reads to the end and
// compares what the host collected. The generated values keep clear of the null patterns, so a
// "null" is expected only from the type that stores nothing.
FieldDef Field(uint8_t type, std::string name) {
    FieldDef field;
    field.name = std::move(name);
    field.type = type;
    return field;
}

// The values hold one text per field in table order, one inner vector per record. The comparison
// uses only them; records is a place to gather the typed values for a block.
struct Expected {
    std::vector<Record> records;
    std::vector<std::vector<std::string>> values;
};

// Reads every record after a section and compares all values.
void ExpectReadCompletely(const DatabaseDef &database, const Expected &expected) {
    Session session(database);
    session.openOk();
    session.section();
    EXPECT_EQ(session.read(), 0);
    EXPECT_EQ(session.host.records(), expected.values);
    // Guards the call to back() below, which is undefined on an empty vector.
    ASSERT_FALSE(session.host.calls.empty());
    const testkit::OutputCall &last = session.host.calls.back();
    EXPECT_EQ(last.id, SO_RTN_BREAK);
    EXPECT_EQ(last.args, (std::vector<int64_t>{SO_BREAK_END_OF_DATA, 0}));
}

TEST(LargeDatabases, TwoHundredFiftyFieldsOfEveryType) {
    const uint8_t types[] = {testkit::kText, testkit::kNumber, testkit::kDate, testkit::kInteger,
                             testkit::kLongText, testkit::kNoValue};
    DatabaseDef database;
    // The types repeat every six fields. A record takes 8 + 42 x (2 + 8 + 2 + 2) + 41 x 14 = 1170
    // bytes, more than the 1028-byte record buffer holds, so each one is read in windows.
    for (int i = 0; i < 250; ++i) database.fields.push_back(Field(types[i % 6], "f" + std::to_string(i)));
    Expected expected;
    for (int r = 0; r < 6; ++r) {
        Record record;
        std::vector<std::string> values;
        for (int i = 0; i < 250; ++i) {
            switch (types[i % 6]) {
            case testkit::kText:
                record.emplace_back(std::in_place_type<std::string>, "t" + std::to_string(r * i));
                values.push_back("t" + std::to_string(r * i));
                break;
            case testkit::kNumber:
                // Quarters are exact in binary, so the expected text can be put together from
                // integers: record 2, field 7 stores 2 + 1.75 and expects "3" followed by ".75".
                record.emplace_back(std::in_place_type<double>, r + i / 4.0);
                values.push_back(std::to_string(r + i / 4) + (i % 4 == 0   ? ""
                                                              : i % 4 == 1 ? ".25"
                                                              : i % 4 == 2 ? ".5"
                                                                           : ".75"));
                break;
            case testkit::kDate:
                // The added 1 keeps record 0 and all others off date 0, which is the null date.
                record.emplace_back(std::in_place_type<uint16_t>, static_cast<uint16_t>(r + i + 1));
                values.push_back(std::to_string(r + i + 1));
                break;
            case testkit::kInteger:
                record.emplace_back(std::in_place_type<int16_t>, static_cast<int16_t>(r - i));
                values.push_back(std::to_string(r - i));
                break;
            case testkit::kLongText: {
                // Lengths run from 1 to 207 bytes, so records 4 and 5 have texts that arrive in
                // more than one piece of 128. The closing "!" matters because a control byte at
                // the end of the last piece would be dropped.
                const std::string text = std::string(static_cast<size_t>(r * 40 + i % 7), 'q') + "!";
                record.emplace_back(std::in_place_type<LongText>, text);
                values.push_back(text);
                break;
            }
            default:
                record.emplace_back(std::in_place_type<testkit::Null>);
                values.push_back("null");
                break;
            }
        }
        expected.records.push_back(record);
        expected.values.push_back(values);
    }
    database.blocks.push_back({4, expected.records, std::nullopt});
    ExpectReadCompletely(database, expected);
}

TEST(LargeDatabases, NinetyNineDataBlocks) {
    DatabaseDef database;
    database.fields = {Field(testkit::kInteger, "block"), Field(testkit::kText, "name")};
    Expected expected;
    for (int b = 0; b < 99; ++b) {
        std::vector<Record> records;
        // Blocks hold 1 to 5 records in turn, so a wrong record count in one entry shifts all
        // later values. Block 6 gives "b6r0" and "b6r1".
        for (int r = 0; r <= b % 5; ++r) {
            const std::string name = "b" + std::to_string(b) + "r" + std::to_string(r);
            records.push_back({static_cast<int16_t>(b), name});
            expected.values.push_back({std::to_string(b), name});
        }
        // Exponents 0, 1 and 2 make blocks of 1, 2 and 4 KB, so positions cannot be found by a
        // fixed step.
        database.blocks.push_back({static_cast<uint8_t>(b % 3), records, std::nullopt});
    }
    ExpectReadCompletely(database, expected);
}

TEST(LargeDatabases, OneHundredThousandRecords) {
    DatabaseDef database;
    database.fields = {Field(testkit::kInteger, "n"), Field(testkit::kDate, "d"),
                       Field(testkit::kNumber, "x")};
    std::vector<Record> records;
    Expected expected;
    records.reserve(100000);
    expected.values.reserve(100000);
    for (int r = 0; r < 100000; ++r) {
        // Runs from -15000 to 14999 and so never meets 0x8000, the null integer.
        const auto n = static_cast<int16_t>(r % 30000 - 15000);
        // Runs from 1 to 65535 and then starts again at 1: record 65534 gets 65535, record 65535
        // gets 1. Date 0 would read as null.
        const auto d = static_cast<uint16_t>(r % 65535 + 1);
        records.push_back({n, d, static_cast<double>(r)});
        expected.values.push_back({std::to_string(n), std::to_string(d), std::to_string(r)});
    }
    database.blocks = testkit::SplitIntoBlocks(database.fields, records, 9);
    // Without a second block the read would never have to move from one index entry to the next.
    ASSERT_GT(database.blocks.size(), 1u);
    ExpectReadCompletely(database, expected);
}

}  // namespace
}  // namespace zazid::reflex_test
