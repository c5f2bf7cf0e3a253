// Databases written and decoded by code that shares nothing with this
// project (databases/README.md says what each JSON file holds), read
// through the filter's entry table and through the reading API. Every
// field, value, position, abandoned record and refusal must be what the
// JSON says: a fault in the layout this project's own builder and decoder
// share would pass the other tests, but not these.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/filter/loaded_filter.h"
#include "testkit/filter_session.h"
#include "testkit/recording_host.h"
#include "zazid/filter.h"
#include "zazid/host/database.h"
#include "zazid/host/filter_library.h"

namespace zazid {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What a reader delivers, in the JSON's terms: each value spelled
// "null", "number:<16 hex digits of the bits>", "integer:<N>" (dates as
// their stored day count) or "text:<hex of the stored bytes>".
struct Delivered {
    // Stays false for a refused file, so a refusal compares equal to the JSON's only when fields
    // and records are empty on both sides too.
    bool opens = false;
    std::vector<std::string> fields;  // "<kind> <name hex>"
    struct Row {
        // Zero-padded lower-case hex, the same text PositionSpelling gives, since positions are
        // compared as strings.
        std::string position;  // 8 hex digits
        bool abandoned = false;
        std::vector<std::string> values;
    };
    std::vector<Row> records;
};

// High half of each byte first, in lower case: the bytes 4F 0A give "4f0a". The JSON's hex is
// compared as plain text, so the case of the digits matters.
std::string Hex(const void *data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

std::string Hex(const std::string &bytes) { return Hex(bytes.data(), bytes.size()); }

// Compares bits rather than values: 0.0 and -0.0 differ, and a NaN can equal itself. 1.0 becomes
// "number:3ff0000000000000". The buffer holds 16 digits and the terminator.
std::string NumberSpelling(double number) {
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return std::string("number:") + text;
}

// Position 300 becomes "0000012c"; eight digits hold every uint32_t, and the ninth char is the
// terminator.
std::string PositionSpelling(uint32_t position) {
    char text[9];
    std::snprintf(text, sizeof text, "%08" PRIx32, position);
    return text;
}

fs::path DatabasesDir() { return fs::path(ZAZID_SOURCE_DIR) / "tests/reference/databases"; }

// Turns the JSON into the same spellings the two readers produce. Keys are read with at(), so a
// missing one throws and fails the test instead of passing as an empty value.
Delivered Expected(const std::string &stem) {
    std::ifstream in(DatabasesDir() / (stem + ".json"));
    const json document = json::parse(in);
    Delivered expected;
    expected.opens = document.at("opens").get<bool>();
    // For a refused file only "opens" is read; the JSON needs no fields or records.
    if (!expected.opens) return expected;
    for (const json &field : document.at("fields")) {
        expected.fields.push_back(field.at("kind").get<std::string>() + " " +
                                  field.at("name_hex").get<std::string>());
    }
    for (const json &record : document.at("records")) {
        Delivered::Row row;
        row.position = record.at("position").get<std::string>();
        row.abandoned = record.at("abandoned").get<bool>();
        for (const json &value : record.at("values")) {
            // Null has to be tested first: contains() is false for a JSON null, which would then
            // reach the text branch, where at() throws.
            if (value.is_null()) {
                row.values.push_back("null");
            } else if (value.contains("number_bits")) {
                row.values.push_back("number:" + value.at("number_bits").get<std::string>());
            } else if (value.contains("integer")) {
                row.values.push_back("integer:" + std::to_string(value.at("integer").get<int64_t>()));
            } else {
                row.values.push_back("text:" + value.at("text_hex").get<std::string>());
            }
        }
        expected.records.push_back(std::move(row));
    }
    return expected;
}

std::vector<uint8_t> FileBytes(const std::string &stem) {
    // Binary mode keeps the bytes as stored on platforms that translate line ends.
    std::ifstream in(DatabasesDir() / (stem + ".rfx"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Used for both readers, so a kind is spelled by the same KindName whichever way it was read, and
// that name must equal the JSON's "kind".
std::string FieldSpelling(host::FieldKind kind, const std::string &name) {
    return std::string(host::KindName(kind)) + " " + Hex(name);
}

const host::FilterLibrary &Library() { return filtertest::LoadedFilter(); }

// The output calls of a whole read, turned into what they deliver.
class CallReader {
public:
    // Keeps a reference only: the recorded calls must outlive the reader, as the host in
    // ThroughFilter does.
    explicit CallReader(const std::vector<testkit::OutputCall> &calls) : calls_(calls) {}

    Delivered read() {
        Delivered delivered;
        delivered.opens = true;
        for (const testkit::OutputCall &call : calls_) take(call, delivered);
        return delivered;
    }

private:
    // Values gather in current_ until a break ends them; only a record break turns them into a
    // delivered row. The order of the calls therefore decides which record a value belongs to.
    void take(const testkit::OutputCall &call, Delivered &delivered) {
        switch (call.id) {
            case SO_RTN_FIELD_INFO:
                // The name is bounded by its array, so one that fills it without a terminating
                // zero is still read correctly.
                delivered.fields.push_back(
                    FieldSpelling(host::KindOf(call.info),
                                  std::string(call.info.name, strnlen(call.info.name, sizeof call.info.name))));
                break;
            case SO_RTN_FIELD:
                // Null is checked before the bytes are looked at. Otherwise the call must carry at
                // least 8 bytes for a number or 4 for an integer, since the conversions copy that
                // many unchecked.
                current_.values.push_back(call.null ? "null"
                                          : call.number ? NumberSpelling(AsDouble(call.bytes))
                                                        : "integer:" + std::to_string(AsInt(call.bytes)));
                break;
            case SO_RTN_VAR_FIELD:
                current_.values.push_back("text:" + Hex(call.bytes.data(), call.bytes.size()));
                break;
            case SO_RTN_MORE_VAR_FIELD:
                // A further piece of the same text extends the last value: "text:6162" followed by
                // the byte 63 becomes "text:616263". This relies on an SO_RTN_VAR_FIELD having
                // come earlier in the record, as back() needs a value to extend.
                current_.values.back() += Hex(call.bytes.data(), call.bytes.size());
                break;
            case SO_RTN_ABORT:
                // Only marks the row; the values already gathered stay, and the record break that
                // follows still delivers it with its position.
                current_.abandoned = true;
                break;
            case SO_RTN_BREAK:
                if (call.args.at(0) == SO_BREAK_RECORD) {
                    current_.position = PositionSpelling(static_cast<uint32_t>(call.args.at(1)));
                    delivered.records.push_back(std::move(current_));
                }
                // Runs for every kind of break. After a record it gives the moved-from row a
                // defined empty state; after another break it drops what was gathered.
                current_ = {};
                break;
            default:
                break;
        }
    }

    // Copied with memcpy because a byte vector may not be read through a double pointer; the bytes
    // are taken in the machine's own order.
    static double AsDouble(const std::vector<uint8_t> &bytes) {
        double number = 0;
        std::memcpy(&number, bytes.data(), sizeof number);
        return number;
    }
    static int32_t AsInt(const std::vector<uint8_t> &bytes) {
        int32_t integer = 0;
        std::memcpy(&integer, bytes.data(), sizeof integer);
        return integer;
    }

    const std::vector<testkit::OutputCall> &calls_;
    Delivered::Row current_;
};

Delivered ThroughFilter(const std::string &stem) {
    testkit::FilterSession session(Library().entry(), FileBytes(stem));
    testkit::RecordingHost host;
    host.bind(Library().entry(), session.proc());
    // A refusal gives the default Delivered, with opens false, which is what Expected gives for a
    // file that must not open.
    if (session.open() != RFX_OPEN_OK) return {};
    EXPECT_EQ(session.section(), 0);
    EXPECT_EQ(session.read(), 0);
    return CallReader(host.calls).read();
}

// The Julian day number of a calendar date (day 2440588 is 1970-01-01).
int64_t JulianDay(const host::CalendarDate &date) {
    using namespace std::chrono;
    const year_month_day day{year{static_cast<int>(date.year)}, month{static_cast<unsigned>(date.month)},
                             std::chrono::day{static_cast<unsigned>(date.day)}};
    // sys_days counts from 1970-01-01, hence the offset: 2000-02-29 is day 11016 there, and 11016
    // + 2440588 = 2451604.
    return sys_days(day).time_since_epoch().count() + 2440588;
}

// The reading API delivers dates as calendar dates, so they are turned back into the stored day
// count. With a date base of 2415020, 1900-01-01 is Julian day 2415021 and is spelled "integer:1".
std::string ValueSpelling(const host::Value &value, int32_t dateBase) {
    struct Spell {
        int32_t dateBase;
        std::string operator()(const host::NullValue &) const { return "null"; }
        std::string operator()(const host::Text &text) const { return "text:" + Hex(text.bytes); }
        std::string operator()(double number) const { return NumberSpelling(number); }
        std::string operator()(const host::CalendarDate &date) const {
            return "integer:" + std::to_string(JulianDay(date) - dateBase);
        }
        std::string operator()(int32_t integer) const { return "integer:" + std::to_string(integer); }
    };
    return std::visit(Spell{dateBase}, value);
}

Delivered ThroughReadingApi(const std::string &stem) {
    host::OpenOptions options;
    // Texts are compared with the stored bytes in hex, so they must arrive without conversion to
    // another encoding.
    options.encoding = "raw";
    auto opened = host::Database::OpenBytes(Library(), FileBytes(stem), stem + ".rfx", options);
    if (!opened) return {};
    host::Database &database = **opened;
    Delivered delivered;
    delivered.opens = true;
    for (const host::FieldDefinition &field : database.fields()) {
        delivered.fields.push_back(FieldSpelling(field.kind, field.name));
    }
    // One Record serves every call to next(), so each row is spelled out into strings of its own
    // before the following call.
    host::Record record;
    while (database.next(record)) {
        Delivered::Row row;
        row.position = PositionSpelling(record.position);
        row.abandoned = record.aborted;
        for (const host::Value &value : record.values) {
            row.values.push_back(ValueSpelling(value, database.dateBase()));
        }
        delivered.records.push_back(std::move(row));
    }
    return delivered;
}

// The ASSERTs on sizes guard the indexing below them and leave only this function; the EXPECTs go
// on, so one run shows every differing value of a record.
void ExpectSame(const Delivered &expected, const Delivered &delivered) {
    ASSERT_EQ(expected.opens, delivered.opens);
    EXPECT_EQ(expected.fields, delivered.fields);
    ASSERT_EQ(expected.records.size(), delivered.records.size());
    for (size_t i = 0; i < expected.records.size(); ++i) {
        const Delivered::Row &want = expected.records[i];
        const Delivered::Row &got = delivered.records[i];
        SCOPED_TRACE("record " + std::to_string(i + 1) + " at " + want.position);
        EXPECT_EQ(want.position, got.position);
        EXPECT_EQ(want.abandoned, got.abandoned);
        ASSERT_EQ(want.values.size(), got.values.size());
        for (size_t field = 0; field < want.values.size(); ++field) {
            EXPECT_EQ(want.values[field], got.values[field]) << "field " << field + 1;
        }
    }
}

std::vector<std::string> Stems() {
    std::vector<std::string> stems;
    for (const fs::directory_entry &entry : fs::directory_iterator(DatabasesDir())) {
        if (entry.path().extension() == ".rfx") stems.push_back(entry.path().stem().string());
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(stems.begin(), stems.end());
    return stems;
}

class ReferenceDatabase : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceDatabase, FilterDeliversWhatTheReferenceDecoderRead) {
    ExpectSame(Expected(GetParam()), ThroughFilter(GetParam()));
}

TEST_P(ReferenceDatabase, ReadingApiDeliversWhatTheReferenceDecoderRead) {
    ExpectSame(Expected(GetParam()), ThroughReadingApi(GetParam()));
}

// Each stem becomes the test's name, so the file names must be unique and made of letters, digits
// and underscores. Stems() runs when the tests are registered, before any of them starts.
INSTANTIATE_TEST_SUITE_P(All, ReferenceDatabase, ::testing::ValuesIn(Stems()),
                         [](const ::testing::TestParamInfo<std::string> &param) { return param.param; });

TEST(ReferenceDatabases, AreAllThere) {
    // A missing database would otherwise just mean fewer generated tests and no failure. Adding or
    // removing a .rfx file means changing this count.
    EXPECT_EQ(Stems().size(), 60u);
}

}  // namespace
}  // namespace zazid
