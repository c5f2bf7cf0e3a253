// Faults found by fuzzing, each with the smallest database that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/instrumented_file.h"
#include "host/testing/service_controls.h"
#include "testkit/database_builder.h"
#include "tests/robustness/conversion.h"

namespace zazid::robustness {
namespace {

using testkit::DatabaseDef;
using testkit::FieldDef;
using testkit::LongText;
using testkit::Record;

// Records whose slots lie outside the file (a record count far above what
// the block holds) and a long text whose block is cut short. Every byte of
// them reads as the end of the data. Reading them byte by byte asked the
// host for a refill per byte, so a 10 KB file kept the filter busy for
// minutes; now a read that meets the end stops asking.
struct PastTheEndCase {
    const char *name;
    std::vector<uint8_t> bytes;
    int64_t records;
    int64_t hostCallLimit;  // far below one call per unreadable byte
};

constexpr int kNumberFields = 50;       // 408-byte records
constexpr int16_t kDeclaredRecords = 300;
constexpr size_t kLongTextLength = 3000;
constexpr uint32_t kLongTextHeaderAndLength = 8;

PastTheEndCase RecordsPastTheEnd() {
    DatabaseDef db;
    Record record;
    for (int i = 0; i < kNumberFields; ++i) {
        db.fields.push_back({"N" + std::to_string(i), testkit::kNumber});
        record.emplace_back(double(i));
    }
    db.blocks = {{0, {record}, kDeclaredRecords}};
    return {"records past the end", testkit::Build(db).bytes, kDeclaredRecords, 16 * kDeclaredRecords};
}

PastTheEndCase LongTextCutShort() {
    DatabaseDef db;
    db.fields = {{"T", testkit::kLongText}};
    db.blocks = {{0, {{LongText{std::string(kLongTextLength, 'x'), LongText::Placement::Block}}}, {}}};
    testkit::BuiltDatabase built = testkit::Build(db);
    built.bytes.resize(built.layout.longTextBlockPos.at(0) + kLongTextHeaderAndLength);
    return {"long text cut short", built.bytes, 1, 400};
}

TEST(Regressions, UnreadableBytesDoNotCostARefillEach) {
    host::ResetServices();
    for (const PastTheEndCase &c : {RecordsPastTheEnd(), LongTextCutShort()}) {
        const CheckedRun run = ConvertChecked(c.bytes, std::nullopt, {});
        ASSERT_EQ(run.openResult, RFX_OPEN_OK) << c.name;
        EXPECT_EQ(run.records, c.records) << c.name;
        int64_t calls = 0;
        for (int64_t slotCalls : run.slotCalls) calls += slotCalls;
        EXPECT_LT(calls, c.hostCallLimit) << c.name;
    }
}

}  // namespace
}  // namespace zazid::robustness
