// The reading API driven end to end through the real filter, on databases
// made by the builder.
#include "zazid/host/database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/testing/service_controls.h"
#include "testkit/database_builder.h"
#include "testkit/shared_long_text.h"
#include "zazid/host/julian_date.h"
#include "tests/host_api/value_printers.h"

namespace zazid::host {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::FieldDef;
using testkit::LongText;
using testkit::Null;

// Cycles through a to z, so a given length yields the same text each time and tests can rebuild it
// as the expected value. Pattern(28) ends in "zab", and Pattern(0) is empty. A dropped or repeated
// piece of a long text shifts the letters and breaks the comparison, unless the shift is a
// multiple of 26.
std::string Pattern(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// Shares one loaded filter library among the suite's tests, which open their own databases through
// it. Those databases are locals of the tests, so they are gone before the suite's teardown
// deletes the library they were opened with.
class DatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto loaded = FilterLibrary::Load(ZAZID_FILTER_PATH);
        ASSERT_TRUE(loaded) << loaded.error().message;
        // Ownership leaves the unique_ptr for the raw static pointer here, so TearDownTestSuite
        // has to delete it.
        library_ = loaded->release();
    }
    static void TearDownTestSuite() {
        // If loading failed the pointer is still null, and deleting null does nothing. Clearing it
        // afterwards keeps a repeated run of the suite from seeing the old library.
        delete library_;
        library_ = nullptr;
    }

    // Opens the built bytes from memory under the fixed name "test.rfx". Error messages begin with
    // that name, and the out-of-memory test compares a whole message including it.
    static Result<std::unique_ptr<Database>> OpenBuilt(const BuiltDatabase &built,
                                                       const OpenOptions &options = {}) {
        return Database::OpenBytes(*library_, built.bytes, "test.rfx", options);
    }

    // Builds and opens in one step. A failed open is recorded with EXPECT, since gtest's ASSERT
    // macros can't be used in a function that returns a value; the caller gets nullptr and must
    // check it before going on.
    static std::unique_ptr<Database> OpenOrFail(const DatabaseDef &definition,
                                                const OpenOptions &options = {}) {
        auto opened = OpenBuilt(testkit::Build(definition), options);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
        return opened.ok() ? std::move(*opened) : nullptr;
    }

    // Reads from the database's current place to its end, so a second call on the same database
    // would find no records. One Record is reused for the whole loop, and its values are copied
    // out before next() fills it again.
    static std::vector<std::vector<Value>> ReadAll(Database &database) {
        std::vector<std::vector<Value>> records;
        Record record;
        while (database.next(record)) records.push_back(record.values);
        return records;
    }

    static FilterLibrary *library_;
};

FilterLibrary *DatabaseTest::library_ = nullptr;

// Stores one row of ordinary values, one of nulls and one of extremes, then checks both the field
// definitions and the typed values. Each field type has its own column, including type 7, which
// the API reports as Other.
TEST_F(DatabaseTest, FieldsAndValuesArriveTypedWithLongTextsWhole) {
    DatabaseDef definition;
    definition.fields = {
        {"NAME", testkit::kText, '$', 0, 20, 0},   {"AMOUNT", testkit::kNumber, '#', 2, 9, 2},
        {"DAY", testkit::kDate, '1', 0, 10, 0},    {"COUNT", testkit::kInteger, '$', 0, 5, 3},
        {"NOTES", testkit::kLongText, '$', 0, 30, 0}, {"ODD", 7, '$', 0, 4, 0},
    };
    // At 300 bytes this is longer than a one-byte length could count, while the next text, at 255,
    // is the most such a byte can hold.
    const std::string longNote = Pattern(300);
    const std::string text255 = Pattern(255);
    // The first number of the block is its size exponent: 0 gives 1 KB, as the impossible-offsets
    // test computes. The empty optional at the end leaves the block's record count as the builder
    // works it out; other tests put a false count there.
    definition.blocks = {{2, {
        {std::string("M\x81ller"), 0.1, uint16_t{1}, int16_t{-1}, LongText{longNote}, testkit::RawWord{0x1234}},
        {Null{}, Null{}, Null{}, Null{}, LongText{"inline text"}, Null{}},
        {text255, -2.5e300, uint16_t{65535}, int16_t{32767}, LongText{Pattern(129), LongText::Placement::Block}, Null{}},
    }, std::nullopt}};
    auto database = OpenOrFail(definition);
    ASSERT_NE(database, nullptr);

    const std::vector<FieldDefinition> &fields = database->fields();
    ASSERT_EQ(fields.size(), 6u);
    // A long text is reported as plain Text, so callers see no difference in kind between NAME and
    // NOTES.
    const std::pair<const char *, FieldKind> expectedFields[] = {
        {"NAME", FieldKind::Text},     {"AMOUNT", FieldKind::Number}, {"DAY", FieldKind::Date},
        {"COUNT", FieldKind::Integer}, {"NOTES", FieldKind::Text},    {"ODD", FieldKind::Other},
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, expectedFields[i].first);
        EXPECT_EQ(fields[i].kind, expectedFields[i].second) << fields[i].name;
    }
    EXPECT_EQ(fields[0].width, 20);
    // The stored codes 2 and 3 come out exchanged, so both are checked; a reader that passed the
    // byte through unchanged would fail here.
    EXPECT_EQ(fields[1].alignment, 3u);  // align byte 2
    EXPECT_EQ(fields[3].alignment, 2u);  // align byte 3
    EXPECT_EQ(database->dateBase(), SO_DATE_BASE_JULIAN_DAY);

    // Null is not the same for each kind: a null text arrives as an empty Text, the other null
    // values as NullValue. The field of kind Other gives NullValue even in the first row, where
    // 0x1234 is stored. Day 1 is 1 January 1900, so day 65535 lies 65534 days later, on 5 June
    // 2079.
    const std::vector<std::vector<Value>> expected = {
        {Text{"M\x81ller", "M\xC3\xBCller"}, 0.1, CalendarDate{1900, 1, 1}, int32_t{-1},
         Text{longNote, longNote}, NullValue{}},
        {Text{}, NullValue{}, NullValue{}, NullValue{}, Text{"inline text", "inline text"},
         NullValue{}},
        {Text{text255, text255}, -2.5e300, CalendarDate{2079, 6, 5}, int32_t{32767},
         Text{Pattern(129), Pattern(129)}, NullValue{}},
    };
    EXPECT_EQ(ReadAll(*database), expected);
}

// The same 300 records are read with small and large buffers, and the result must not depend on
// where a buffer or a block happens to end.
TEST_F(DatabaseTest, RecordsStreamInOrderAcrossDataBlocksWithAnyBufferSize) {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}};
    std::vector<testkit::Record> records;
    for (int16_t i = 0; i < 300; ++i) records.push_back({i, "row " + std::to_string(i)});
    definition.blocks = testkit::SplitIntoBlocks(definition.fields, records, 0);
    // Without several blocks the test would pass while never crossing from one block to the next,
    // so the split itself is checked first.
    ASSERT_GT(definition.blocks.size(), 2u);

    for (const uint32_t kilobytes : {1u, 2u, 64u}) {
        OpenOptions options;
        options.bufferKilobytes = kilobytes;
        auto database = OpenOrFail(definition, options);
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(database->bufferKilobytes(), kilobytes);
        Record record;
        int32_t expected = 0;
        while (database->next(record)) {
            // Record numbers start at 1 while the stored values start at 0: the record holding 0
            // has number 1. ASSERT stops at the first wrong record, since those after it would
            // most likely fail too.
            ASSERT_EQ(record.number, static_cast<uint64_t>(expected) + 1);
            ASSERT_EQ(record.values[0], Value(expected)) << kilobytes << " KB";
            ASSERT_EQ(std::get<Text>(record.values[1]).utf8, "row " + std::to_string(expected));
            EXPECT_FALSE(record.aborted || record.misaligned);
            ++expected;
        }
        // The loop's checks say nothing about records that never came, so the total catches a read
        // that ends early.
        EXPECT_EQ(expected, 300) << kilobytes << " KB";
        EXPECT_FALSE(database->next(record)) << "the end stays the end";
    }
}

// Reads one database from memory and from a file, and expects equal records and equal bytes. The
// text lengths run from 0 to 39 and the long texts from 0 to 597 bytes, so empty and long values
// both occur.
TEST_F(DatabaseTest, AFileOnDiskReadsAsTheSameBytesInMemoryAndLendsThem) {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}, {"L", testkit::kLongText}};
    std::vector<testkit::Record> records;
    for (int16_t i = 0; i < 200; ++i) {
        records.push_back({i, Pattern(static_cast<size_t>(i % 40)),
                           LongText{Pattern(static_cast<size_t>(i) * 3)}});
    }
    definition.blocks = testkit::SplitIntoBlocks(definition.fields, records, 0);
    const BuiltDatabase built = testkit::Build(definition);
    // The process id in the name keeps test processes that run at the same time from writing to
    // each other's file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("host_api_disk_" + std::to_string(getpid()) + ".rfx");
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before Database::Open reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(built.bytes.data()),
               static_cast<std::streamsize>(built.bytes.size()));

    auto fromMemory = OpenBuilt(built);
    ASSERT_TRUE(fromMemory.ok());
    const std::vector<std::vector<Value>> expected = ReadAll(**fromMemory);
    ASSERT_EQ(expected.size(), records.size());
    for (const uint32_t kilobytes : {2u, 0u}) {  // 0: the size the API chooses
        OpenOptions options;
        // For 0 the option is left untouched, so the default in OpenOptions takes effect instead
        // of an explicit size of zero.
        if (kilobytes != 0) options.bufferKilobytes = kilobytes;
        auto fromDisk = Database::Open(*library_, path.string(), options);
        ASSERT_TRUE(fromDisk.ok()) << fromDisk.error().message;
        const std::span<const uint8_t> bytes = (*fromDisk)->bytes();
        // The four-iterator form of std::equal also compares the lengths; with three iterators a
        // shorter file image would pass as a matching prefix.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), built.bytes.begin(), built.bytes.end()));
        EXPECT_EQ(ReadAll(**fromDisk), expected) << kilobytes << " KB";
    }
    // Taken after ReadAll has run this database to its end: reading must neither alter nor release
    // the bytes it lends.
    const std::span<const uint8_t> held = (*fromMemory)->bytes();
    EXPECT_TRUE(std::equal(held.begin(), held.end(), built.bytes.begin(), built.bytes.end()));
    std::filesystem::remove(path);
}

// A row of a batch as the values next() gives, texts by their UTF-8 alone.
std::vector<Value> RowValues(const RecordBatch &batch, size_t row, int32_t dateBase) {
    std::vector<Value> values;
    for (const ColumnValues &column : batch.columns) {
        // Presence is tested before the column's value is looked at. For rows to equal those of
        // next(), a null text has to be marked present with an empty text, because next() gives an
        // empty Text for it and not NullValue.
        if (!column.present[row]) {
            values.emplace_back(NullValue{});
            continue;
        }
        switch (column.kind) {
            case FieldKind::Number: values.emplace_back(column.numbers[row]); break;
            case FieldKind::Integer: values.emplace_back(column.integers[row]); break;
            case FieldKind::Date:
                // A batch keeps a date as a day count in the integers array, while next() gives a
                // calendar date, so the base is added here. Widening to 64 bits first keeps the
                // sum from overflowing a 32-bit integer.
                values.emplace_back(CalendarDateFromJulianDay(int64_t{dateBase} + column.integers[row]));
                break;
            // A batch column supplies one form of the text, so the stored bytes are left empty;
            // RowOf for a Record clears them to match.
            case FieldKind::Text: values.emplace_back(Text{"", std::string(column.textAt(row))}); break;
            case FieldKind::Other: values.emplace_back(NullValue{}); break;
        }
    }
    return values;
}

// A record as RowValues gives it, with its flags, location, damage and the
// texts that held bytes the code page does not define.
struct ReadRow {
    // Common form of a record from next() and a row from a batch, so that the two can be compared
    // with ==.
    std::vector<Value> values;
    uint64_t number;
    uint32_t position;
    bool aborted;
    bool misaligned;
    int64_t blockOffset;
    int64_t slotOffset;
    // Holds one entry for each field, in field order, with {None, 0} for an undamaged value, so
    // damage[0] belongs to the first field.
    std::vector<std::pair<Damage, int64_t>> damage;
    // Pairs of a field index and the number of undefined bytes in that field's text: {4, 2} means
    // two such bytes in the fifth field.
    std::vector<UndefinedText> undefined;
    // The defaulted comparison covers each member, so a member added later is compared too and
    // both RowOf overloads must fill it.
    friend bool operator==(const ReadRow &, const ReadRow &) = default;
};

// Brings a single record into the common form. The damage list starts empty in the initializer and
// is filled below, keeping just the reason and offset of each entry.
ReadRow RowOf(const Record &record) {
    ReadRow row{record.values,     record.number,     record.position, record.aborted,
                record.misaligned, record.blockOffset, record.slotOffset, {},
                record.undefinedTexts};
    for (Value &value : row.values) {
        // get_if gives null for values that are not texts, so numbers, dates and nulls pass
        // through untouched.
        if (Text *text = std::get_if<Text>(&value)) text->bytes.clear();
    }
    for (const ValueDamage &damage : record.damage) row.damage.emplace_back(damage.reason, damage.offset);
    return row;
}

// Gathers what a batch spreads over its columns, its per-row info and two lists that cover the
// whole batch. Those lists name their row, so the entries for this row are picked out by scanning
// them.
ReadRow RowOf(const RecordBatch &batch, size_t row, int32_t dateBase) {
    const RowInfo &info = batch.info[row];
    ReadRow read{RowValues(batch, row, dateBase), info.number, info.position, info.aborted,
                 info.misaligned, info.blockOffset, info.slotOffset, {}, {}};
    for (const UndefinedRowText &text : batch.undefinedTexts) {
        if (text.row == row) read.undefined.push_back({text.field, text.bytes});
    }
    // A batch lists just its damaged values, while a record has an entry for each field. Filling
    // the row with {None, 0} first and then writing the listed ones gives both the same shape.
    read.damage.assign(batch.columns.size(), {Damage::None, 0});
    size_t listed = 0;
    for (const DamagedValue &damaged : batch.damaged) {
        if (damaged.row != row) continue;
        read.damage[damaged.field] = {damaged.damage.reason, damaged.damage.offset};
        ++listed;
    }
    // Checks the row's own count against the entries found. A value listed twice would simply
    // overwrite itself in read.damage, and this count is what reveals it.
    EXPECT_EQ(listed, info.damagedValues) << "row " << row;
    return read;
}

// gtest prints rows with this when a comparison fails. It gives number, position and flags but no
// values, so rows that differ only in a value look alike in the output.
std::ostream &operator<<(std::ostream &out, const ReadRow &row) {
    return out << "record " << row.number << " at " << row.position
               << (row.aborted ? " aborted" : "") << (row.misaligned ? " misaligned" : "");
}

// Reads each database once with next() to get the expected rows, then again with nextBatch() at
// several row limits, and requires the same rows in the same order.
TEST_F(DatabaseTest, BatchesHoldTheRecordsThatNextGivesOneByOne) {
    DatabaseDef typed;
    typed.fields = {{"NAME", testkit::kText},   {"AMOUNT", testkit::kNumber},
                    {"DAY", testkit::kDate},    {"COUNT", testkit::kInteger},
                    {"NOTES", testkit::kLongText}, {"ODD", 7}};
    typed.blocks = {{2, {
        {std::string("M\x81ller"), 0.1, uint16_t{1}, int16_t{-1}, LongText{Pattern(300)}, testkit::RawWord{0x1234}},
        {Null{}, Null{}, Null{}, Null{}, LongText{"inline text"}, Null{}},
        {Pattern(255), -2.5e300, uint16_t{65535}, int16_t{32767}, LongText{Pattern(128) + "\x90\x9D", LongText::Placement::Block}, Null{}},
        {std::string(""), 1.5, uint16_t{7}, int16_t{0}, LongText{std::string("\xDB\xDB")}, Null{}},
    }, std::nullopt}};
    DatabaseDef blocks;
    blocks.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}};
    std::vector<testkit::Record> records;
    for (int16_t i = 0; i < 300; ++i) records.push_back({i, "row " + std::to_string(i)});
    blocks.blocks = testkit::SplitIntoBlocks(blocks.fields, records, 0);
    DatabaseDef impossible;  // slots counted back from the block's end run before the file
    impossible.fields = {{"A", testkit::kInteger}, {"B", testkit::kNumber}};
    // A single stored record under a count of 200, so nearly all the records read from this block
    // were never written.
    impossible.blocks = {{0, {{int16_t{1}, 1.0}}, int16_t{200}}};

    // In CP1252 the typed records' texts hold bytes it does not define: one
    // in a text, two in the second piece of a long text.
    OpenOptions cp1252;
    cp1252.encoding = "CP1252";
    // Definitions are held by address, which avoids copying them and lets the loop recognise the
    // impossible one by comparing pointers.
    const std::pair<const DatabaseDef *, OpenOptions> cases[] = {
        {&typed, {}}, {&typed, cp1252}, {&blocks, {}}, {&impossible, {}}};
    for (const auto &[definition, options] : cases) {
        const BuiltDatabase built = testkit::Build(*definition);
        auto single = OpenBuilt(built, options);
        ASSERT_TRUE(single.ok());
        std::vector<ReadRow> expected;
        Record record;
        uint64_t undefinedListed = 0;
        while ((*single)->next(record)) {
            expected.push_back(RowOf(record));
            // Adds up the counts given record by record; the sum must equal the total the database
            // keeps for itself. A list carried over from the previous record would make it too
            // large.
            for (const UndefinedText &text : record.undefinedTexts) undefinedListed += text.bytes;
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(undefinedListed, (*single)->undefinedBytes().bytes) << options.encoding;
        if (options.encoding == cp1252.encoding) {
            // Byte 0x81 has no meaning in CP1252, nor do 0x90 and 0x9D. Record 1 therefore has one
            // undefined byte in field 0, and record 3 has two in field 4.
            EXPECT_EQ(expected[0].undefined, (std::vector<UndefinedText>{{0, 1}}));
            EXPECT_EQ(expected[2].undefined, (std::vector<UndefinedText>{{4, 2}}));
        }
        // One row at a time, a size that doesn't divide the 200, 300 or 4 records evenly, a
        // middling one, and one larger than any of these databases, where the row limit never ends
        // a batch.
        for (const size_t mostRows : {size_t{1}, size_t{3}, size_t{64}, size_t{100000}}) {
            // Reading uses a database up, so each row limit starts with a newly opened one.
            auto batched = OpenBuilt(built, options);
            ASSERT_TRUE(batched.ok());
            std::vector<ReadRow> read;
            RecordBatch batch;
            while ((*batched)->nextBatch(batch, mostRows)) {
                EXPECT_LE(batch.rows, mostRows);
                for (size_t row = 0; row < batch.rows; ++row) {
                    read.push_back(RowOf(batch, row, (*batched)->dateBase()));
                }
            }
            // When nextBatch() returns false it must also have emptied the batch, so rows of the
            // previous call can't be taken for new ones.
            EXPECT_EQ(batch.rows, 0u) << "an empty batch at the end";
            EXPECT_FALSE((*batched)->nextBatch(batch, mostRows)) << "the end stays the end";
            EXPECT_EQ(read, expected) << definition->fields.size() << " fields, " << options.encoding
                                      << ", " << mostRows;
            if (definition == &impossible) {
                EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const ReadRow &row) {
                    return row.damage[0].first != Damage::None;
                })) << "the records outside their block are damaged";
            }
        }
    }
}

// Records that all name the same long texts: a batch ends with the row that
// brings its texts to the limit, so memory follows its bytes, and the
// batches still hold every record once.
TEST_F(DatabaseTest, ABatchEndsOnceItsTextsHoldTheirMostBytes) {
    constexpr int kRecords = 60;
    // The bytes of text one row adds: ten fields, each naming a text of 32767 bytes, which makes
    // 327670.
    constexpr size_t kRowBytes = 10 * 32767;
    auto opened = OpenBuilt(testkit::SharedLongText(kRecords, 10));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    // Division rounded up, because the row that reaches the limit still belongs to the batch. With
    // a limit of 1000000, three rows would hold 983010 bytes, so a fourth is added and the batch
    // ends there: (1000000 + 327669) / 327670 gives 4.
    const size_t rowsPerBatch = (kMostBatchTextBytes + kRowBytes - 1) / kRowBytes;
    RecordBatch batch;
    std::vector<size_t> sizes;
    int64_t next = 0;
    // The row limit of 1024 is far above the 60 records, so it cannot be what ends a batch here.
    while ((*opened)->nextBatch(batch, 1024)) {
        sizes.push_back(batch.rows);
        for (size_t row = 0; row < batch.rows; ++row) {
            // Counting on across batches shows that no record is lost or repeated where one batch
            // stops and the next begins.
            EXPECT_EQ(batch.columns[0].integers[row], next++);
            EXPECT_EQ(batch.columns[10].textAt(row), std::string(32767, 'x'));
        }
    }
    EXPECT_EQ(next, kRecords);
    // With a single batch the first would have ended because the records ran out, which proves
    // nothing about the text limit. The ASSERT also guards the call of front() below.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.front(), rowsPerBatch);
}

// Both ways of reading share one place in the database. The loop takes one record, then a batch of
// up to 7, and so on, so record 1 comes from next() and the first batch starts at record 2.
TEST_F(DatabaseTest, BatchesAndSingleRecordsMixAndCountOnTogether) {
    DatabaseDef definition;
    definition.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}};
    std::vector<testkit::Record> records;
    for (int16_t i = 0; i < 40; ++i) records.push_back({i, "row " + std::to_string(i)});
    definition.blocks = testkit::SplitIntoBlocks(definition.fields, records, 0);
    auto database = OpenOrFail(definition);
    ASSERT_NE(database, nullptr);
    Record record;
    RecordBatch batch;
    int32_t expected = 0;
    // The loop has no condition of its own; whichever reader first reports the end breaks out, and
    // the total of 40 is checked afterwards.
    for (bool inBatch = false;; inBatch = !inBatch) {
        if (inBatch) {
            if (!database->nextBatch(batch, 7)) break;
            for (size_t row = 0; row < batch.rows; ++row, ++expected) {
                EXPECT_EQ(batch.info[row].number, static_cast<uint64_t>(expected) + 1);
                EXPECT_EQ(batch.columns[0].integers[row], expected);
                EXPECT_EQ(batch.columns[1].textAt(row), "row " + std::to_string(expected));
            }
        } else {
            if (!database->next(record)) break;
            EXPECT_EQ(record.number, static_cast<uint64_t>(expected) + 1);
            EXPECT_EQ(record.values[0], Value(expected));
            ++expected;
        }
    }
    EXPECT_EQ(expected, 40);
}

// The row of a record, less the position token of its break (a direct read's
// names the record, the loop's the one before it).
ReadRow Placed(ReadRow row) {
    // Set to a fixed value instead of being left out, so the whole-row comparison still works for
    // the other members.
    row.position = 0;
    return row;
}

// A record read by its number is the one the loop gives at that place, with
// its location and damage, and the loop goes on after it: in one record or
// in batches, in any order of reads, across blocks (one of them empty) and
// into records a block counts but does not hold.
TEST_F(DatabaseTest, ARecordReadByNumberIsTheOneInItsPlaceAndReadingGoesOnAfterIt) {
    DatabaseDef blocks;
    blocks.fields = {{"N", testkit::kInteger}, {"T", testkit::kText}};
    std::vector<testkit::Record> records;
    for (int16_t i = 0; i < 120; ++i) records.push_back({i, "row " + std::to_string(i)});
    blocks.blocks = testkit::SplitIntoBlocks(blocks.fields, records, 0);
    ASSERT_GT(blocks.blocks.size(), 2u);
    // An empty block second in the chain: both the loop and a read by number have to step over it
    // without counting a record for it.
    blocks.blocks.insert(blocks.blocks.begin() + 1, testkit::DataBlockDef{0, {}, std::nullopt});
    // Raises the last block's count by 3 over what it holds, so 120 stored records are read as
    // 123, the final three from slots that were never written.
    blocks.blocks.back().recCountOverride =
        static_cast<int16_t>(blocks.blocks.back().records.size() + 3);

    const BuiltDatabase built = testkit::Build(blocks);
    auto sequential = OpenBuilt(built);
    ASSERT_TRUE(sequential.ok());
    std::vector<ReadRow> expected;
    Record record;
    while ((*sequential)->next(record)) expected.push_back(Placed(RowOf(record)));
    // The loop and the index must agree on the number of records, since that number is the upper
    // bound for reading by number below.
    ASSERT_EQ(expected.size(), (*sequential)->recordsInIndex());
    ASSERT_EQ(expected.size(), 123u) << "the last block counts 3 records more than it holds";

    auto direct = OpenBuilt(built);
    ASSERT_TRUE(direct.ok());
    Database &database = **direct;
    // The numbers jump from the end to the start and back and forth, and 57 is read twice. Number
    // 123 is one of the records the block counts but doesn't hold; 119 is followed by 120, the
    // last one stored.
    const uint64_t count = expected.size();
    for (const uint64_t number :
         {count, uint64_t{1}, uint64_t{57}, uint64_t{2}, count - 4, uint64_t{57}}) {
        ASSERT_TRUE(database.read(number, record)) << number;
        // Numbers start at 1 and the vector at 0, so record n is expected[n - 1] and the one after
        // it expected[n].
        EXPECT_EQ(Placed(RowOf(record)), expected[number - 1]) << number;
        if (number < count) {
            ASSERT_TRUE(database.next(record));
            EXPECT_EQ(Placed(RowOf(record)), expected[number]) << "after " << number;
        } else {
            // Reaching the end this way is not final: the next turn of the loop reads record 1 and
            // goes on from there.
            EXPECT_FALSE(database.next(record)) << "the last record read, the end";
        }
    }
    // Record 30 is expected[29], so the batches that follow must start at expected[30] and run to
    // the end.
    ASSERT_TRUE(database.read(30, record));
    RecordBatch batch;
    std::vector<ReadRow> rest;
    while (database.nextBatch(batch, 16)) {
        for (size_t row = 0; row < batch.rows; ++row)
            rest.push_back(Placed(RowOf(batch, row, database.dateBase())));
    }
    EXPECT_EQ(rest, std::vector<ReadRow>(expected.begin() + 30, expected.end()));
    // Valid numbers run from 1 to count; the one just below and the one just above must both be
    // refused.
    EXPECT_FALSE(database.read(0, record));
    EXPECT_FALSE(database.read(count + 1, record));
}

// Texts of fields left undecoded stay the stored bytes in batches; the
// others are decoded as before.
TEST_F(DatabaseTest, TextsOfFieldsLeftUndecodedKeepTheirStoredBytes) {
    DatabaseDef definition;
    definition.fields = {{"A", testkit::kText}, {"B", testkit::kText}, {"C", testkit::kLongText}};
    definition.blocks = {
        {2, {{std::string("M\x81ller"), std::string("\x94l"), LongText{"\x84"}}}, std::nullopt}};
    auto database = OpenOrFail(definition);
    ASSERT_NE(database, nullptr);
    // The flags go by field index: A stays as stored and B is decoded. C has no flag because the
    // list is shorter than the fields. They are set before the first batch is read.
    database->decodeTextsOf({false, true});
    RecordBatch batch;
    ASSERT_TRUE(database->nextBatch(batch, 10));
    EXPECT_EQ(batch.columns[0].textAt(0), "M\x81ller");
    EXPECT_EQ(batch.columns[1].textAt(0), "\xC3\xB6l");
    EXPECT_EQ(batch.columns[2].textAt(0), "\xC3\xA4") << "a field past the flags is decoded";
}

// Each text of a batch says whether its bytes, as decoded, are all ASCII and
// all plain (printable, no quote, comma or backslash); a text of two pieces
// is judged whole, and an empty text or none has both traits.
TEST_F(DatabaseTest, BatchTextsCarryTheTraitsOfTheirDecodedBytes) {
    constexpr uint8_t kAscii = kTextAscii;
    constexpr uint8_t kBoth = kTextAscii | kTextPlain;
    // A stored value with the trait bits expected of it when decoded as CP437 and when left raw.
    struct Row {
        testkit::Value stored;
        uint8_t cp437;
        uint8_t raw;
    };
    // Each text but the first lacks the plain trait for a reason of its own or tests an edge. Tab
    // and 0x7F are ASCII but not printable, so they keep just the ASCII bit; bytes of 0x80 and
    // above lose both in these two encodings.
    const Row rows[] = {
        {std::string("plain words 0-9 ~!"), kBoth, kBoth},
        {std::string("a,b"), kAscii, kAscii},
        {std::string("say \"hi\""), kAscii, kAscii},
        {std::string("back\\slash"), kAscii, kAscii},
        {std::string("tab\there"), kAscii, kAscii},
        {std::string("del\x7F"), kAscii, kAscii},
        {std::string("M\x81ller"), 0, 0},
        {std::string(""), kBoth, kBoth},
        {Null{}, kBoth, kBoth},
        {Pattern(150) + ",", kAscii, kAscii},  // the comma in the second piece
        {std::string("\xC1\xC2"), 0, 0},      // "AB" in an EBCDIC code page
    };
    DatabaseDef definition;
    definition.fields = {{"T", testkit::kText}};
    std::vector<testkit::Record> records;
    for (const Row &row : rows) records.push_back({row.stored});
    definition.blocks = {{2, records, std::nullopt}};
    const BuiltDatabase built = testkit::Build(definition);
    for (const char *encoding : {"CP437", "raw"}) {
        OpenOptions options;
        options.encoding = encoding;
        auto database = OpenBuilt(built, options);
        ASSERT_TRUE(database.ok()) << database.error().message;
        RecordBatch batch;
        ASSERT_TRUE((*database)->nextBatch(batch, std::size(rows)));
        // The loop below indexes textTraits by the table's rows, so a batch cut short has to stop
        // the test here.
        ASSERT_EQ(batch.rows, std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) {
            // The string_view makes == compare characters; two const char pointers would be
            // compared by address.
            const uint8_t expected = std::string_view(encoding) == "raw" ? rows[i].raw : rows[i].cp437;
            EXPECT_EQ(batch.columns[0].textTraits[i], expected) << encoding << " row " << i;
        }
    }
    OpenOptions ebcdic;
    ebcdic.encoding = "IBM037";
    auto database = OpenBuilt(built, ebcdic);
    ASSERT_TRUE(database.ok()) << database.error().message;
    RecordBatch batch;
    ASSERT_TRUE((*database)->nextBatch(batch, std::size(rows)));
    // Only the last row is checked in this encoding. Its bytes 0xC1 0xC2 have neither trait as
    // stored but decode to the letters AB, so judging the stored bytes would give 0 instead of
    // both bits.
    const size_t last = std::size(rows) - 1;
    EXPECT_EQ(batch.columns[0].textAt(last), "AB");
    EXPECT_EQ(batch.columns[0].textTraits[last], kBoth) << "the traits of the decoded text";
}

TEST_F(DatabaseTest, EncodingOptionChoosesTheCodePage) {
    DatabaseDef definition;
    // The field name holds the same byte 0x82 as the text, to show that the chosen code page
    // changes the value's UTF-8 while the name keeps its stored byte.
    definition.fields = {{"caf\x82", testkit::kText}};
    definition.blocks = {{2, {{std::string("\x82t\x82")}}, std::nullopt}};
    const std::pair<const char *, std::string> cases[] = {
        {"CP437", "\xC3\xA9t\xC3\xA9"},            // e-acute
        {"CP1252", "\xE2\x80\x9At\xE2\x80\x9A"},   // low quotation mark
        {"raw", "\x82t\x82"},
    };
    for (const auto &[encoding, utf8] : cases) {
        OpenOptions options;
        options.encoding = encoding;
        auto database = OpenOrFail(definition, options);
        ASSERT_NE(database, nullptr);
        Record record;
        ASSERT_TRUE(database->next(record));
        EXPECT_EQ(std::get<Text>(record.values[0]).utf8, utf8) << encoding;
        // The stored bytes stay available beside the decoded form, whichever code page was chosen.
        EXPECT_EQ(std::get<Text>(record.values[0]).bytes, "\x82t\x82");
        EXPECT_EQ(database->fields()[0].name, "caf\x82");
    }
    OpenOptions unknown;
    unknown.encoding = "KLINGON";
    // An unknown name is refused when the database is opened, before any record is read, and the
    // message repeats the name given.
    auto refused = OpenBuilt(testkit::Build(definition), unknown);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ErrorCode::UnknownEncoding);
    EXPECT_NE(refused.error().message.find("KLINGON"), std::string::npos);
}

// Makes files that break at successively later points, from no bytes at all to a bad link between
// data blocks, and checks the code, offset and message for each.
TEST_F(DatabaseTest, DamagedOrForeignBytesAreRefusedWithAReason) {
    DatabaseDef small;
    small.fields = {{"A", testkit::kInteger}};
    small.blocks = {{0, {{int16_t{1}}}, std::nullopt}};
    // The undamaged layout explains the offsets below: the field block is block 4 at 0x800, the
    // data block is block 8 at 0x1000, and the file ends at 0x1400. Block numbers count units of
    // 512 bytes.
    const BuiltDatabase good = testkit::Build(small);

    BuiltDatabase noFieldBlock = good;
    // 0x7777 is 30583 in decimal, the block number the messages quote. At 512 bytes a unit it lies
    // far past the end of this small file. The change is made to a copy, so the good bytes stay as
    // they were.
    testkit::PutWord(noFieldBlock.bytes, testkit::kHeaderFieldBlock, 0x7777);
    BuiltDatabase brokenChain = good;
    testkit::PutWord(brokenChain.bytes, good.layout.dataBlockPos[0] + testkit::kBlockNextOffset,
                     0x7777);
    DatabaseDef wide;
    // 251 fields is one more than the filter's limit of 250, the smallest number that must be
    // refused.
    for (int i = 0; i < 251; ++i) wide.fields.push_back({"F" + std::to_string(i), testkit::kInteger});

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        ErrorCode code;
        std::optional<uint64_t> offset;
        const char *message;
    };
    // The 2047-byte file is one short of the header, while 2048 bytes pass that check and fail for
    // want of a field block. In the text file each byte is 'x', which is 120, so the size exponent
    // read at 0x801 is 120, far above the highest of 14.
    const Case cases[] = {
        {"empty", {}, ErrorCode::NotADatabase, 0, "bad.rfx: empty: the file has no bytes"},
        {"one byte", {'x'}, ErrorCode::NotADatabase, 1,
         "not a Reflex 2.0 database (too short): the file has 1 byte, fewer than a database's "
         "2048-byte header (it ends at 0x1)"},
        {"short text", std::vector<uint8_t>(2047, 'x'), ErrorCode::NotADatabase, 2047,
         "not a Reflex 2.0 database (too short): the file has 2047 bytes"},
        {"text", std::vector<uint8_t>(4096, 'x'), ErrorCode::BadBlockSize, 0x801,
         "the block at 0x800 has size exponent 120, but blocks have exponents 0 to 14"},
        {"header only", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 2048),
         ErrorCode::Truncated, 2048,
         "truncated: no field-definition block: block 4, which the file header names, is not in "
         "the file: the blocks from 0x800 run to 0x800, where the file ends"},
        {"no field block", noFieldBlock.bytes, ErrorCode::Truncated, 0x1400,
         "no field-definition block: block 30583, which the file header names, is not in the "
         "file: the blocks from 0x800 run to 0x1400, where the file ends (the last block reached "
         "is at 0x1000)"},
        {"251 fields", testkit::Build(wide).bytes, ErrorCode::TooManyFields, 0x800 + 13,
         "the field-definition block at 0x800 declares 251 fields; the filter reads at most 250"},
        {"broken chain", brokenChain.bytes, ErrorCode::Truncated, 0x1400,
         "truncated: data block 30583, named by data block 8 at 0x1000, is not in the file"},
    };
    for (const Case &test : cases) {
        auto opened = Database::OpenBytes(*library_, test.bytes, "bad.rfx");
        ASSERT_FALSE(opened.ok()) << test.what;
        const Error &error = opened.error();
        // rfind with position 0 can match at the very start only, so this asks whether the message
        // begins with the file's name.
        EXPECT_EQ(error.message.rfind("bad.rfx: ", 0), 0u) << error.message;
        EXPECT_NE(error.message.find(test.message), std::string::npos)
            << test.what << ": " << error.message;
        // The file's name is held apart, for a line that names it itself.
        EXPECT_EQ(error.subject, "bad.rfx") << test.what;
        // messageAfter drops the name when it is given the error's own subject and leaves the
        // message whole for another name, so a caller that prints the file name itself doesn't
        // print it twice.
        EXPECT_EQ("bad.rfx: " + error.messageAfter("bad.rfx"), error.message) << test.what;
        EXPECT_EQ(error.messageAfter("other.rfx"), error.message) << test.what;
        EXPECT_EQ(error.code, test.code) << test.what;
        EXPECT_EQ(error.offset, test.offset) << test.what;
    }
}

TEST_F(DatabaseTest, AFilterThatCannotMakeItsRecordIsReportedAsOutOfMemory) {
    DatabaseDef small;
    small.fields = {{"A", testkit::kInteger}};
    const BuiltDatabase built = testkit::Build(small);
    // Runs the same check for two causes, a failed allocation and a failed lock, which must lead
    // to the same error.
    for (void (*fail)(bool) : {host::SetAllocationFailure, host::SetLockFailure}) {
        host::ResetServices();
        // Counted before the failure is switched on, so that blocks still alive from earlier work
        // are not blamed on this open.
        const int64_t liveBefore = host::GetServiceCounts().liveBlocks;
        fail(true);
        auto opened = OpenBuilt(built);
        // The services are restored before the first ASSERT, because a failed ASSERT leaves the
        // test at once and the failure would otherwise stay switched on for later tests.
        host::ResetServices();
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code, ErrorCode::FilterOutOfMemory);
        EXPECT_EQ(opened.error().message, "test.rfx: the filter could not make its instance record");
        EXPECT_EQ(host::GetServiceCounts().liveBlocks, liveBefore) << "no block left behind";
    }
}

TEST_F(DatabaseTest, PathsThatAreNoDatabaseFileAreRefusedWithAReason) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("host_api_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    // A FIFO is refused at once, not waited on for a writer.
    const std::filesystem::path fifo = directory / "fifo.rfx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        ErrorCode code;
        const char *message;
    };
    // Each message is a fragment to be found in the error, since the temporary directory's path
    // differs between runs. The device path is fixed, so there the path is spelled out.
    const Case cases[] = {
        {(directory / "missing.rfx").string(), ErrorCode::NoSuchFile, "missing.rfx: no such file"},
        {directory.string(), ErrorCode::NotRegularFile, ": is a directory"},
        {"/dev/null", ErrorCode::NotRegularFile, "/dev/null: is not a regular file"},
        {fifo.string(), ErrorCode::NotRegularFile, "fifo.rfx: is not a regular file"},
    };
    for (const Case &test : cases) {
        auto opened = Database::Open(*library_, test.path);
        ASSERT_FALSE(opened.ok()) << test.path;
        EXPECT_EQ(opened.error().code, test.code) << opened.error().message;
        EXPECT_NE(opened.error().message.find(test.message), std::string::npos)
            << opened.error().message;
    }
    if (geteuid() != 0) {  // root reads any file
        const std::filesystem::path locked = directory / "locked.rfx";
        std::ofstream(locked) << "x";
        // Mode 0 takes away the owner's read permission as well, so opening fails although the
        // file exists and is a regular one.
        chmod(locked.c_str(), 0);
        auto opened = Database::Open(*library_, locked.string());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code, ErrorCode::NotReadable);
        EXPECT_NE(opened.error().message.find("Permission denied"), std::string::npos)
            << opened.error().message;
    }
    // Deleting a file needs write permission on its directory, not on the file, so the locked file
    // does not stop the cleanup.
    std::filesystem::remove_all(directory);
}

TEST_F(DatabaseTest, RecordsAtImpossibleOffsetsAreMarkedAbortedWithTheirPosition) {
    // One 1 KB block that claims far more records than it holds: slots
    // counted back from the block's end soon lie before the file's start.
    DatabaseDef definition;
    definition.fields = {{"A", testkit::kInteger}, {"B", testkit::kNumber}};
    definition.blocks = {{0, {{int16_t{1}, 1.0}}, int16_t{1000}}};
    const BuiltDatabase built = testkit::Build(definition);
    const int64_t recordLen = built.layout.recordLen;
    const int64_t blockEnd = built.layout.dataBlockPos[0] + 1024;
    // Record n starts at blockEnd - n * recordLen, so the first to start before the file is the
    // quotient plus one. With a block end of 5120 and records of 20 bytes, record 256 starts at
    // exactly 0 and record 257 at -20, the first aborted one.
    const uint64_t firstAborted = static_cast<uint64_t>(blockEnd / recordLen + 1);

    auto opened = OpenBuilt(built);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    Record record;
    uint64_t count = 0;
    uint64_t aborted = 0;
    // Aborted records are still handed out with their flag set; reading does not stop at the first
    // of them but goes on through the claimed count.
    while ((*opened)->next(record)) {
        ++count;
        EXPECT_EQ(record.aborted, record.number >= firstAborted) << record.number;
        // The break names the position before the record: index entry 0 in
        // the upper half, the records read before it in the lower half.
        EXPECT_EQ(record.position, record.number - 1) << record.number;
        if (record.aborted) ++aborted;
        // Record 1 is the one record stored, so its value can be checked; the slots after it were
        // never filled.
        if (record.number == 1) {
            EXPECT_EQ(record.values[0], Value(int32_t{1}));
        }
    }
    EXPECT_EQ(count, 1000u);
    // Both ends count: from firstAborted up to and including 1000. If the first were 257, that
    // would make 744.
    EXPECT_EQ(aborted, 1000u - firstAborted + 1);
}

// Needs no filter library, so it stands outside the fixture. Sizes round up to whole kilobytes,
// with 2 as the least: 2048 bytes give 2 and 2049 give 3. At 64 KB the file still fits whole; one
// byte more and the answer falls back to 2. The last size does not fit in 32 bits, so a narrowed
// argument would be caught.
TEST(DefaultBufferTest, HoldsFilesWholeUpToTheLargestWindowAndUsesTheSmallestAbove) {
    const std::pair<uint64_t, uint32_t> cases[] = {
        {0, 2},           {1, 2},
        {2048, 2},        {2049, 3},
        {60 * 1024, 60}, {64 * 1024, 64},
        {64 * 1024 + 1, 2}, {uint64_t{1} << 40, 2},
    };
    for (const auto &[size, kilobytes] : cases) {
        EXPECT_EQ(DefaultBufferKilobytes(size), kilobytes) << size;
    }
}

}  // namespace
}  // namespace zazid::host
