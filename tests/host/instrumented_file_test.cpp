// The instrumented HostFile: call counting, the 64-bit slots it can lack,
// and the faults it can be told to make.
#include "host/testing/instrumented_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/host/host_file_calls.h"

namespace zazid::host {
namespace {

// The fixture functions go through the slots of the HostFile table, so each helper call counts as
// one: two reads, one tell and one query make the total of 4.
TEST(InstrumentedFile, CountsEveryCallOfEachSlot) {
    InstrumentedFile memory(Bytes(4));
    HostFile *file = memory.hostFile();
    ReadFrom(file, 1);
    ReadFrom(file, 1);
    Tell32(file);
    file->query(file, HOST_FILE_QUERY_64BIT, nullptr);
    EXPECT_EQ(memory.calls(FileSlot::Read), 2);
    EXPECT_EQ(memory.calls(FileSlot::Tell), 1);
    EXPECT_EQ(memory.calls(FileSlot::Query), 1);
    EXPECT_EQ(memory.calls(FileSlot::Seek), 0);
    EXPECT_EQ(memory.totalCalls(), 4);
    // A reset clears the counts of earlier calls, so a test can do its set-up on the file and then
    // count from zero.
    memory.resetCounts();
    EXPECT_EQ(memory.totalCalls(), 0);
}

TEST(InstrumentedFile, SixtyFourBitSlotsCanBeRemovedAndTheQueryAnswered) {
    InstrumentedFile memory(Bytes(4));
    memory.setSeek64Present(false);
    // A slot that is taken away is a null pointer in the table itself, which a caller must test
    // before calling. The two 64-bit slots go separately: here seek64 is gone while tell64 is
    // still there.
    EXPECT_EQ(memory.hostFile()->seek64, nullptr);
    EXPECT_NE(memory.hostFile()->tell64, nullptr);
    memory.setTell64Present(false);
    EXPECT_EQ(memory.hostFile()->tell64, nullptr);
    memory.setSeek64Present(true);
    EXPECT_NE(memory.hostFile()->seek64, nullptr);
    memory.setQueryAnswer(7);
    EXPECT_EQ(memory.hostFile()->query(memory.hostFile(), HOST_FILE_QUERY_64BIT, nullptr), 7);
}

// Faults on the third read, once or from then on, against a file of 10
// bytes read 2 at a time.
struct FaultCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits only.
    const char *name;
    FileFault fault;
    // Status and byte count of reads 1 to 5.
    int32_t status[5];
    // A short count is a success with fewer bytes, so this is what tells ShortRead and ZeroRead
    // apart from a normal read.
    uint32_t delivered[5];
};

// GoogleTest finds this by argument lookup and prints the name; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const FaultCase &c, std::ostream *out) { *out << c.name; }

constexpr int32_t E = 1;  // any non-zero status
// A fault names the slot, the call it strikes counted from 1, its kind, the bytes a short read
// still delivers, and whether it goes on for later calls. An empty status list is all zeros: short
// and zero reads report success.
const FaultCase kFaultCases[] = {
    {"ErrorOnce", {FileSlot::Read, 3, FaultKind::Error, 0, false}, {0, 0, E, 0, 0}, {2, 2, 0, 2, 2}},
    {"ErrorSticky", {FileSlot::Read, 3, FaultKind::Error, 0, true}, {0, 0, E, E, E}, {2, 2, 0, 0, 0}},
    {"ShortOnce", {FileSlot::Read, 3, FaultKind::ShortRead, 1, false}, {}, {2, 2, 1, 2, 2}},
    {"ShortSticky", {FileSlot::Read, 3, FaultKind::ShortRead, 1, true}, {}, {2, 2, 1, 1, 1}},
    {"ZeroOnce", {FileSlot::Read, 3, FaultKind::ZeroRead, 0, false}, {}, {2, 2, 0, 2, 2}},
    {"ZeroSticky", {FileSlot::Read, 3, FaultKind::ZeroRead, 0, true}, {}, {2, 2, 0, 0, 0}},
};

class ReadFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReadFaults, StrikeTheChosenCalls) {
    const FaultCase &c = GetParam();
    InstrumentedFile memory(Bytes(10));
    memory.addFault(c.fault);
    // The value the next delivered byte must have, carried across the calls. It shows that the
    // position moves only by what was delivered: ShortOnce gives 1 2, 3 4, 5, 6 7, 8 9, and
    // ErrorOnce goes on with 5 6 after the failed third read.
    uint8_t next = 1;
    for (int call = 0; call < 5; ++call) {
        const ReadResult result = ReadFrom(memory.hostFile(), 2);
        EXPECT_EQ(result.status != 0, c.status[call] != 0) << "read " << call + 1;
        if (result.status != 0) {
            // ReadFrom fills its buffer with 0xEE and cuts the claimed count to the 2 asked for. A
            // failed read that leaves the count alone therefore yields two 0xEE bytes, and one
            // that sets it to 0 yields none; both pass.
            EXPECT_TRUE(result.bytes.empty() || result.bytes[0] == 0xEE) << "nothing copied";
            continue;
        }
        ASSERT_EQ(result.bytes.size(), c.delivered[call]) << "read " << call + 1;
        for (const uint8_t byte : result.bytes) EXPECT_EQ(byte, next++) << "read " << call + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(InstrumentedFile, PositioningFaultsFailOnlyTheirSlot) {
    for (const FileSlot slot : {FileSlot::Seek, FileSlot::Tell, FileSlot::Query, FileSlot::Seek64,
                                FileSlot::Tell64}) {
        InstrumentedFile memory(Bytes(4));
        HostFile *file = memory.hostFile();
        memory.addFault(FileFault{slot, 1, FaultKind::Error});
        uint32_t position32 = 0;
        int64_t position64 = 0;
        // A braced list is evaluated from left to right, so the calls run in this order. The order
        // must also follow the FileSlot values, as the check below takes entry i to be slot i + 1:
        // a fault on Tell64, slot 5, must show at index 4 alone.
        const int32_t statuses[] = {
            file->seek(file, HOST_FILE_SEEK_SET, 1),
            file->tell(file, &position32),
            file->query(file, HOST_FILE_QUERY_64BIT, nullptr),
            file->seek64(file, HOST_FILE_SEEK_SET, 2),
            file->tell64(file, &position64),
        };
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(statuses[i] != 0, i == static_cast<int>(slot) - 1) << "fault on slot "
                                                                          << static_cast<int>(slot);
        }
        memory.clearFaults();
        EXPECT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 3), 0);
    }
}

}  // namespace
}  // namespace zazid::host
