// The filter against a host whose I/O fails: every read, seek, tell, seek64
// and tell64 call made while converting a valid database is failed in turn
// (an error status, a short read, a read that delivers nothing), once or from
// that call on. Whatever fails, the conversion ends and keeps its structure:
// one value per field per record, text pieces of 0 to 128 bytes, the stream
// restored after the definitions. Short reads are not failures at all: the
// output must not change. Without faults the output is complete and the same
// whatever the read buffer's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/checking_host.h"
#include "fuzz/seed_databases.h"
#include "host/testing/service_controls.h"
#include "tests/robustness/conversion.h"

namespace zazid::robustness {
namespace {

using fuzz::NamedDatabase;
using host::FaultKind;
using host::FileFault;
using host::FileSlot;

// A small buffer makes many refills, so there are many calls to fail.
constexpr uint32_t kSmallBufferKB = 1;
// Calls 1 to kEveryCallUpTo are each failed; after that every n-th, so that
// no database needs more than about twice that many runs per fault.
constexpr int64_t kEveryCallUpTo = 48;

struct FaultKindCase {
    const char *name;
    FileSlot slot;
    FaultKind kind;
    uint32_t bytes;
    bool sticky;
};

constexpr FaultKindCase kFailures[] = {
    {"read error", FileSlot::Read, FaultKind::Error, 0, false},
    {"read error from then on", FileSlot::Read, FaultKind::Error, 0, true},
    {"zero-byte read", FileSlot::Read, FaultKind::ZeroRead, 0, false},
    {"zero-byte reads from then on", FileSlot::Read, FaultKind::ZeroRead, 0, true},
    {"seek error", FileSlot::Seek, FaultKind::Error, 0, false},
    {"seek errors from then on", FileSlot::Seek, FaultKind::Error, 0, true},
    {"tell error", FileSlot::Tell, FaultKind::Error, 0, false},
    {"tell errors from then on", FileSlot::Tell, FaultKind::Error, 0, true},
    {"seek64 error", FileSlot::Seek64, FaultKind::Error, 0, false},
    {"seek64 errors from then on", FileSlot::Seek64, FaultKind::Error, 0, true},
    {"tell64 error", FileSlot::Tell64, FaultKind::Error, 0, false},
    {"tell64 errors from then on", FileSlot::Tell64, FaultKind::Error, 0, true},
};

constexpr FaultKindCase kShortReads[] = {
    {"one-byte read", FileSlot::Read, FaultKind::ShortRead, 1, false},
    {"one-byte reads from then on", FileSlot::Read, FaultKind::ShortRead, 1, true},
    {"100-byte read", FileSlot::Read, FaultKind::ShortRead, 100, false},
    {"1000-byte reads from then on", FileSlot::Read, FaultKind::ShortRead, 1000, true},
};

// The call numbers to fail, given how many calls the slot gets without faults.
std::vector<int64_t> CallsToFail(int64_t calls) {
    std::vector<int64_t> numbers;
    const int64_t stride = std::max<int64_t>(1, calls / kEveryCallUpTo);
    for (int64_t n = 1; n <= calls; n += n < kEveryCallUpTo ? 1 : stride) numbers.push_back(n);
    return numbers;
}

std::string Describe(const NamedDatabase &db, bool offer64, const FaultKindCase &failure,
                     int64_t call) {
    return db.name + (offer64 ? " (64-bit host)" : " (32-bit host)") + ": " + failure.name +
           " at call " + std::to_string(call);
}

FileFault FaultAt(const FaultKindCase &failure, int64_t call) {
    return {failure.slot, call, failure.kind, failure.bytes, failure.sticky};
}

class HostFaults : public testing::TestWithParam<NamedDatabase> {
protected:
    void SetUp() override { host::ResetServices(); }
    void TearDown() override {
        host::ResetServices();
        fuzz::SetFailureContext({});
    }
};

TEST_P(HostFaults, EveryFailedCallEndsTheConversionSafely) {
    const NamedDatabase &db = GetParam();
    for (bool offer64 : {true, false}) {
        const CheckedRun clean = ConvertChecked(db.bytes, kSmallBufferKB, {offer64, {}});
        ASSERT_EQ(clean.openResult, RFX_OPEN_OK) << db.name;
        for (const FaultKindCase &failure : kFailures) {
            const int64_t calls = clean.slotCalls[static_cast<int>(failure.slot)];
            for (int64_t call : CallsToFail(calls)) {
                fuzz::SetFailureContext(Describe(db, offer64, failure, call));
                const CheckedRun run =
                    ConvertChecked(db.bytes, kSmallBufferKB, {offer64, {FaultAt(failure, call)}});
                EXPECT_TRUE(run.openResult == RFX_OPEN_OK || run.openResult == RFX_OPEN_TOO_LARGE)
                    << Describe(db, offer64, failure, call);
            }
        }
    }
}

TEST_P(HostFaults, ShortReadsLeaveTheOutputUnchanged) {
    const NamedDatabase &db = GetParam();
    const host::FilterEntryPoints &entry = LinkedEntryPoints();
    host::SetBufferOption(kSmallBufferKB);
    for (bool offer64 : {true, false}) {
        const Conversion reference = ConvertRecorded(entry, db.bytes, {offer64, {}});
        const CheckedRun clean = ConvertChecked(db.bytes, kSmallBufferKB, {offer64, {}});
        for (const FaultKindCase &shortRead : kShortReads) {
            for (int64_t call : CallsToFail(clean.slotCalls[static_cast<int>(FileSlot::Read)])) {
                const Conversion run =
                    ConvertRecorded(entry, db.bytes, {offer64, {FaultAt(shortRead, call)}});
                ASSERT_EQ(run.dump, reference.dump) << Describe(db, offer64, shortRead, call);
            }
        }
    }
}

TEST_P(HostFaults, OutputIsCompleteAndTheSameForEveryBufferSize) {
    const NamedDatabase &db = GetParam();
    const host::FilterEntryPoints &entry = LinkedEntryPoints();
    const uint32_t largerThanFileKB = static_cast<uint32_t>(db.bytes.size() / 1024 + 2);
    const std::optional<uint32_t> sizes[] = {1, std::nullopt, 64, largerThanFileKB};

    host::SetBufferOption(std::nullopt);
    const Conversion reference = ConvertRecorded(entry, db.bytes, {});
    ASSERT_EQ(reference.openResult, RFX_OPEN_OK);
    EXPECT_EQ(reference.definitions, static_cast<size_t>(db.fieldCount));
    ASSERT_EQ(reference.records.size(), static_cast<size_t>(db.recordCount));
    for (const auto &record : reference.records) {
        EXPECT_EQ(record.size(), static_cast<size_t>(db.fieldCount));
    }
    EXPECT_EQ(reference.endBreaks, 1);

    for (bool offer64 : {true, false}) {
        for (const std::optional<uint32_t> &kilobytes : sizes) {
            host::SetBufferOption(kilobytes);
            const Conversion run = ConvertRecorded(entry, db.bytes, {offer64, {}});
            EXPECT_EQ(run.dump, reference.dump)
                << db.name << " with a buffer of " << (kilobytes ? std::to_string(*kilobytes) : "default")
                << " KB" << (offer64 ? "" : ", 32-bit host");
        }
    }
}

std::string DatabaseName(const testing::TestParamInfo<NamedDatabase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(ValidDatabases, HostFaults, testing::ValuesIn(fuzz::ValidDatabases()),
                         DatabaseName);

}  // namespace
}  // namespace zazid::robustness
