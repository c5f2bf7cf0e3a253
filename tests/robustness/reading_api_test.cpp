// The reading API over every database of the catalogue, valid and damaged:
// it refuses a file with a code, a message and an offset, or hands out every
// record the file's index declares with one damage entry per value; its own
// walk of the structure follows the filter's, record for record; and a valid
// file has no damage at all.
#include <gtest/gtest.h>

#include "fuzz/seed_databases.h"
#include "tests/filter/loaded_filter.h"
#include "zazid/host/database.h"

namespace zazid::robustness {
namespace {

using fuzz::NamedDatabase;

class ReadingApi : public testing::TestWithParam<NamedDatabase> {};

constexpr uint32_t kRecordHalf = 0xFFFF;
constexpr int kEntryShift = 16;

TEST_P(ReadingApi, RefusesWithAReasonOrVouchesForEachValue) {
    const NamedDatabase &db = GetParam();
    const bool valid = db.fieldCount >= 0;
    auto opened = host::Database::OpenBytes(filtertest::LoadedFilter(), db.bytes, db.name);
    if (!opened) {
        const host::Error &error = opened.error();
        EXPECT_NE(error.code, host::ErrorCode::Unspecified) << error.message;
        EXPECT_TRUE(error.offset.has_value()) << error.message;
        if (valid) {
            EXPECT_EQ(error.code, host::ErrorCode::NoFields) << error.message;
        }
        return;
    }
    host::Database &database = **opened;
    host::Record record;
    uint64_t records = 0;
    uint64_t damaged = 0;
    int64_t block = -1;
    uint32_t entry = 0;
    uint32_t inEntry = 0;
    while (database.next(record)) {
        EXPECT_EQ(record.number, ++records);
        ASSERT_EQ(record.damage.size(), record.values.size());
        size_t count = 0;
        for (const host::ValueDamage &value : record.damage) count += value.damaged() ? 1 : 0;
        EXPECT_EQ(record.damagedValues, count);
        damaged += count;
        // The filter's break names its index entry and the records of it
        // read before this one: the host's index must step with it.
        const uint32_t filterEntry = record.position >> kEntryShift;
        if (record.blockOffset != block) {
            EXPECT_TRUE(block < 0 || filterEntry > entry) << "record " << record.number;
            block = record.blockOffset;
            entry = filterEntry;
            inEntry = 0;
        }
        EXPECT_EQ(filterEntry, entry) << "record " << record.number;
        EXPECT_EQ(record.position & kRecordHalf, inEntry++) << "record " << record.number;
    }
    EXPECT_EQ(records, database.recordsInIndex());
    if (valid) {
        EXPECT_EQ(records, static_cast<uint64_t>(db.recordCount));
        EXPECT_EQ(damaged, 0u);
    }
}

std::vector<NamedDatabase> Catalogue() {
    std::vector<NamedDatabase> all = fuzz::ValidDatabases();
    for (NamedDatabase &db : fuzz::DamagedDatabases()) {
        db.name = "damaged_" + db.name;
        all.push_back(std::move(db));
    }
    return all;
}

std::string DatabaseName(const testing::TestParamInfo<NamedDatabase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ReadingApi, testing::ValuesIn(Catalogue()), DatabaseName);

}  // namespace
}  // namespace zazid::robustness
