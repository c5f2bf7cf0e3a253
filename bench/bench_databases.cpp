/*
 * Builds benchmark databases in memory from a seeded generator, so the same seed gives the same
 * rows. A list of fields and a row maker that appends values in the same order go into a database
 * definition, which the testkit turns into bytes, and Made() pairs those bytes with the field
 * types. Blocks are either filled until a row no longer fits or given a fixed number of rows. The
 * 1 MB number blocks take another path: one block is built, then its bytes are copied and relinked
 * into a chain. The order of generator calls is part of the result, so adding or moving one
 * changes the values that follow.
 */
#include "bench/bench_databases.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/record_writer.h"

namespace zazid::bench {
namespace {

using testkit::BuiltDatabase;
using testkit::DatabaseDef;
using testkit::DataBlockDef;
using testkit::FieldDef;
using testkit::LongText;
using testkit::Null;
using testkit::Record;

// Block sizes are 1 KB shifted left by the exponent: 5 gives 32 KB, 10 gives 1 MB.
constexpr uint8_t kExponent32K = 5;
constexpr uint8_t kExponent1M = 10;
constexpr uint32_t kKilobyte = layout::kPageSize;

// A small fixed generator (xorshift), so the rows never change between runs.
class Rows {
public:
    // Multiplying spreads neighbouring seeds far apart. Xorshift can never leave a state of zero,
    // and the added 1 gives seed 0 the state 1 instead.
    explicit Rows(uint32_t seed) : state_(seed * 2654435761u + 1u) {}

    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives 0 to limit - 1. The limit must be positive, as zero would divide by zero.
    int below(int limit) { return static_cast<int>(next() % static_cast<uint32_t>(limit)); }
    bool oneIn(int chance) { return below(chance) == 0; }

    // Words from a short list, joined by spaces, cut to length.
    std::string words(int length) {
        static const char *const kWords[] = {"north", "harbour", "ledger", "amber", "quay",
                                             "mill",  "orchard", "stone",  "river", "lane",
                                             "court", "market",  "field",  "tower", "bridge"};
        constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);
        std::string text;
        while (static_cast<int>(text.size()) < length) {
            if (!text.empty()) text += ' ';
            text += kWords[below(kWordCount)];
        }
        // The loop stops at or beyond the length, so the cut can fall inside a word: for length 8,
        // "north river" becomes "north ri".
        text.resize(static_cast<size_t>(length));
        return text;
    }
    // Ranges from -30000 to 29999, which fits the 16-bit value without wrapping.
    int16_t integer() { return static_cast<int16_t>(below(60000) - 30000); }
    // Days from 1 January 1900: 1950 to 2030.
    uint16_t date() { return static_cast<uint16_t>(18264 + below(29220)); }
    // Whole hundredths from 0.00 to 999999.99.
    double amount() { return static_cast<double>(below(100000000)) / 100.0; }

private:
    uint32_t state_;
};

// WideDatabase() relies on the default format and width for every type it uses; the other makers
// set both themselves.
FieldDef Field(std::string name, uint8_t type, uint8_t format = '$', uint8_t width = 10) {
    FieldDef field;
    field.name = std::move(name);
    field.type = type;
    field.format = format;
    field.width = width;
    return field;
}

// Fills `blocks` data blocks of the given exponent with rows from makeRow,
// each block holding as many as fit.
std::vector<DataBlockDef> FillBlocks(const std::vector<FieldDef> &fields, int blocks,
                                     uint8_t exponent, const std::function<Record()> &makeRow) {
    const int recordLen = testkit::RecordLength(fields);
    std::vector<DataBlockDef> filled;
    size_t recordNumber = 0;
    Record pending;
    for (int b = 0; b < blocks; ++b) {
        DataBlockDef block;
        block.exponent = exponent;
        testkit::DataBlockFit fit(kKilobyte << exponent, recordLen);
        for (;;) {
            if (pending.empty()) pending = makeRow();
            if (!fit.tryAdd(testkit::EncodeRecord(fields, pending, ++recordNumber))) break;
            block.records.push_back(std::move(pending));
            // A moved-from record has no guaranteed content. Clearing it makes sure that the next
            // pass asks for a new row.
            pending.clear();
        }
        filled.push_back(std::move(block));
    }
    return filled;
}

std::vector<FieldDef> MixedFields() {
    using namespace testkit;
    return {Field("ID", kInteger, '!', 6),      Field("NAME", kText, '$', 24),
            Field("BORN", kDate, '1', 10),      Field("AMOUNT", kNumber, '#', 12),
            Field("RATE", kNumber, '%', 8),     Field("COUNTRY", kText, '$', 12),
            Field("NOTE", kText, '$', 60),      Field("MEMO", kLongText, '$', 40)};
}

// Appends one value for each entry of MixedFields(), in that order; the two must change together.
// Each value has its own statement, which fixes the order of the generator calls.
Record MixedRow(Rows &rows) {
    Record row;
    row.emplace_back(rows.integer());
    row.emplace_back(rows.words(4 + rows.below(20)));
    row.emplace_back(rows.date());
    row.emplace_back(rows.amount());
    if (rows.oneIn(20)) {
        row.emplace_back(Null{});
    } else {
        row.emplace_back(rows.amount() / 1000.0);
    }
    row.emplace_back(rows.words(2 + rows.below(10)));
    // 40 to 249 bytes, so the length still fits in the single byte that minimal_converter reads
    // before a type-1 text.
    row.emplace_back(rows.words(40 + rows.below(210)));
    // Most memos are short enough to be stored inline; one in five is held
    // in a long-text block of its own.
    const int memoLength = rows.oneIn(5) ? 100 + rows.below(500) : 1 + rows.below(11);
    row.emplace_back(LongText{rows.words(memoLength), LongText::Placement::Auto});
    return row;
}

std::vector<FieldDef> CompareFields() {
    using namespace testkit;
    return {Field("ID", kInteger, '!', 6), Field("NAME", kText, '$', 24),
            Field("BORN", kDate, '1', 10), Field("AMOUNT", kNumber, '#', 12),
            Field("RATE", kNumber, '%', 8)};
}

// The values follow CompareFields(). A braced list is evaluated from left to right, so the
// generator calls keep this order with every compiler; ordinary function arguments would not
// promise that.
Record CompareRow(Rows &rows) {
    return {rows.integer(), rows.words(4 + rows.below(20)), rows.date(), rows.amount(),
            rows.amount() / 1000.0};
}

// Lays `copies` copies of the last data block of a one-block database one
// after another, as one chain. Saves holding millions of rows in memory when
// only the block's size and contents matter. Only for databases without
// long-text blocks.
BuiltDatabase RepeatDataBlock(const BuiltDatabase &single, int copies) {
    constexpr uint16_t kFirstRepeatedNumber = 0x4000;  // above every other block's number
    const uint32_t blockPos = single.layout.dataBlockPos.front();
    BuiltDatabase repeated;
    repeated.layout = single.layout;
    repeated.layout.dataBlockPos.clear();
    repeated.layout.dataBlockNumber.clear();
    std::vector<uint8_t> &bytes = repeated.bytes;
    bytes.assign(single.bytes.begin(), single.bytes.begin() + blockPos);
    for (int copy = 0; copy < copies; ++copy) {
        // Taken before the insert, while the size is still the place where this copy will start.
        const uint32_t pos = static_cast<uint32_t>(bytes.size());
        const auto number = static_cast<uint16_t>(kFirstRepeatedNumber + copy);
        const auto next = static_cast<uint16_t>(copy + 1 < copies ? number + 1 : 0);
        bytes.insert(bytes.end(), single.bytes.begin() + blockPos, single.bytes.end());
        testkit::PutWord(bytes, pos + testkit::kBlockNumberOffset, number);
        testkit::PutWord(bytes, pos + testkit::kBlockNextOffset, next);
        repeated.layout.dataBlockPos.push_back(pos);
        repeated.layout.dataBlockNumber.push_back(number);
    }
    // The header still names the original block, whose number was overwritten in every copy, so it
    // must point to the first copy for the chain to be found.
    testkit::PutWord(bytes, testkit::kHeaderFirstDataBlock, kFirstRepeatedNumber);
    repeated.layout.fileSize = static_cast<uint32_t>(bytes.size());
    return repeated;
}

// Keeps the types in field order, so that fieldTypes[i] belongs to column i of each record.
BenchDatabase Made(const DatabaseDef &database, BuiltDatabase built) {
    BenchDatabase made{std::move(built), {}};
    for (const FieldDef &field : database.fields) made.fieldTypes.push_back(field.type);
    return made;
}

}  // namespace

BenchDatabase MixedDatabase() {
    Rows rows(1);
    DatabaseDef database;
    database.fields = MixedFields();
    database.blocks = FillBlocks(database.fields, kMaxDataBlocks, kExponent32K,
                                 [&rows] { return MixedRow(rows); });
    return Made(database, testkit::Build(database));
}

BenchDatabase NumberDatabase() {
    using namespace testkit;
    Rows rows(2);
    DatabaseDef database;
    database.fields = {Field("A", kNumber, '#', 12), Field("B", kNumber, '#', 12),
                       Field("C", kNumber, '%', 12), Field("D", kNumber, '"', 12),
                       Field("E", kNumber, '!', 12)};
    // Only one block of rows is generated, so all the blocks of the result hold the same records.
    // With number fields alone there are no long-text blocks, as RepeatDataBlock() requires.
    database.blocks = FillBlocks(database.fields, 1, kExponent1M, [&rows] {
        return Record{rows.amount(), rows.amount(), rows.amount(), rows.amount(), rows.amount()};
    });
    return Made(database, RepeatDataBlock(Build(database), kMaxDataBlocks));
}

BenchDatabase WideDatabase() {
    using namespace testkit;
    constexpr int kWideRecords = 4;
    const uint8_t kTypes[] = {kNumber, kText, kDate, kInteger, kLongText};
    Rows rows(3);
    DatabaseDef database;
    for (int i = 0; i < kMaxFields; ++i) {
        // The types repeat every five fields: field 0 is a number, field 4 a long text, field 5 a
        // number again.
        const uint8_t type = kTypes[i % (sizeof(kTypes) / sizeof(kTypes[0]))];
        database.fields.push_back(Field("FIELD_" + std::to_string(i), type));
    }
    DataBlockDef block;
    block.exponent = kExponent32K;
    // These rows bypass FillBlocks(), so nothing here measures whether they fit. Raising the
    // record count or the text lengths needs a check against the 32 KB block.
    for (int r = 0; r < kWideRecords; ++r) {
        Record row;
        for (const FieldDef &field : database.fields) {
            switch (field.type) {
                case kNumber: row.emplace_back(rows.amount()); break;
                case kText: row.emplace_back(rows.words(8)); break;
                case kDate: row.emplace_back(rows.date()); break;
                case kInteger: row.emplace_back(rows.integer()); break;
                // Long text is the one type of kTypes left for this branch. A new type added there
                // needs its own case, or it would get a long-text value.
                default: row.emplace_back(LongText{rows.words(6), LongText::Placement::Auto});
            }
        }
        block.records.push_back(std::move(row));
    }
    database.blocks.push_back(std::move(block));
    return Made(database, Build(database));
}

// The seed is fixed, so a smaller database holds the first rows of a larger one: the 10 records of
// one are the first 10 of the 100 in another. The caller must choose an exponent that has room for
// the records.
BenchDatabase SingleBlockDatabase(int records, uint8_t exponent) {
    Rows rows(4);
    DatabaseDef database;
    database.fields = CompareFields();
    DataBlockDef block;
    block.exponent = exponent;
    for (int r = 0; r < records; ++r) block.records.push_back(CompareRow(rows));
    database.blocks.push_back(std::move(block));
    return Made(database, testkit::Build(database));
}

BenchDatabase CompareDatabase(int blocks, uint8_t exponent, uint32_t seed) {
    Rows rows(seed);
    DatabaseDef database;
    database.fields = CompareFields();
    database.blocks =
        FillBlocks(database.fields, blocks, exponent, [&rows] { return CompareRow(rows); });
    return Made(database, testkit::Build(database));
}

BenchDatabase LargeCompareDatabase() {
    constexpr uint32_t kLargeSeed = 1;
    return CompareDatabase(kMaxDataBlocks, kExponent32K, kLargeSeed);
}

BenchDatabase SmallCompareDatabase(int n) {
    constexpr uint8_t kExponent4K = 2;
    constexpr uint32_t kFirstSmallSeed = 100;
    // Each n has its own seed, such as 107 for n = 7, starting well above the seed of the large
    // database.
    return CompareDatabase(1, kExponent4K, kFirstSmallSeed + static_cast<uint32_t>(n));
}

// Reads the counts from the built bytes through the layout's positions, so the copies made by
// RepeatDataBlock() are counted too.
int64_t RecordCount(const BuiltDatabase &database) {
    int64_t count = 0;
    for (uint32_t pos : database.layout.dataBlockPos) {
        count += static_cast<int16_t>(
            testkit::GetWord(database.bytes, pos + testkit::kBlockRecCountOffset));
    }
    return count;
}

}  // namespace zazid::bench
