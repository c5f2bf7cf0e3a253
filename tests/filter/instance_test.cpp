// The instance record and the stream as the loaded filter makes and releases
// them, against the reference host's memory and option services.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "filter/proc.h"
#include "filter/routine_ids.h"
#include "host/testing/instrumented_file.h"
#include "host/testing/service_controls.h"
#include "input/stream.h"
#include "tests/filter/loaded_filter.h"

namespace zazid::filtertest {
namespace {

using host::GetServiceCounts;

// Runs the loaded filter's calls for making and releasing instance records and streams, and checks
// both the memory they fill and the counts of host services they used. The fixture resets those
// services around each test, because tests force failures and set the buffer option. localUp makes
// a stream for a host file and fills the routine slots of the given record; localDown releases the
// stream and hands the file back. Where the record comes from allocProc, it is freed after its
// stream. The case of exhausted memory runs in a child process, so its limit does not bind the
// other tests.
bool AllZero(const void *data, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// The routine that fills a slot by default, looked up by name so that slots can be compared by
// address.
SoRoutine Dummy() { return FilterSymbol<SoRoutine>("SODummy"); }

class Instance : public ::testing::Test {
protected:
    void SetUp() override { host::ResetServices(); }
    void TearDown() override { host::ResetServices(); }

    // Bound while the fixture is constructed, so the library is loaded before SetUp runs.
    const host::FilterEntryPoints &entry = LoadedFilter().entry();
};

TEST_F(Instance, AllocatedRecordIsZeroButItsHandleAndFreesItsBlock) {
    // Live blocks are compared with the count at the start, not with zero, so blocks held from
    // earlier do not matter.
    const int64_t liveBefore = GetServiceCounts().liveBlocks;
    RfxProc *proc = entry.allocProc();
    ASSERT_NE(proc, nullptr);
    // The host fills fresh blocks with a marker, so this shows the clearing.
    EXPECT_TRUE(AllZero(proc, offsetof(RfxProc, allocHandle)));
    // freeProc depends on this handle: a record whose handle is zero is left alone, as
    // RecordWithoutHandleIsLeftAlone shows.
    EXPECT_NE(proc->allocHandle, 0u);
    host::ServiceCounts counts = GetServiceCounts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.lastAllocSize, sizeof(RfxProc));
    EXPECT_EQ(counts.locks, 1);
    EXPECT_EQ(counts.liveBlocks, liveBefore + 1);

    entry.freeProc(proc);
    counts = GetServiceCounts();
    EXPECT_EQ(counts.unlocks, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.liveBlocks, liveBefore);
}

// When there is no block, there is no handle to lock, so the lock count must stay at zero.
TEST_F(Instance, FailingAllocationGivesNoRecord) {
    host::SetAllocationFailure(true);
    EXPECT_EQ(entry.allocProc(), nullptr);
    EXPECT_EQ(GetServiceCounts().locks, 0);
}

// The allocation succeeds and only the lock fails, so the block has to be given back; otherwise it
// would leak, as the caller gets no record to free.
TEST_F(Instance, FailingLockGivesNoRecordAndReturnsTheHandle) {
    const int64_t liveBefore = GetServiceCounts().liveBlocks;
    host::SetLockFailure(true);
    EXPECT_EQ(entry.allocProc(), nullptr);
    const host::ServiceCounts counts = GetServiceCounts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.liveBlocks, liveBefore);
}

// This record lives on the stack and its zero handle says that no host block belongs to it. A null
// record is accepted in the same way.
TEST_F(Instance, RecordWithoutHandleIsLeftAlone) {
    RfxProc proc{};
    entry.freeProc(&proc);
    entry.freeProc(nullptr);
    EXPECT_EQ(GetServiceCounts().unlocks, 0);
    EXPECT_EQ(GetServiceCounts().frees, 0);
}

TEST_F(Instance, UserWordsAreStoredInOrder) {
    RfxProc proc{};
    // Two distinct addresses, so that swapped words would show.
    int first = 0, second = 0;
    entry.setUser(&first, &second, &proc);
    EXPECT_EQ(proc.userWord1, &first);
    EXPECT_EQ(proc.userWord2, &second);
}

// The buffer size option 112 gives, or 2048 bytes.
struct BufferCase {
    const char *name;
    // No value means that the option is not set, a different case from zero, though both give the
    // default size.
    std::optional<uint32_t> kilobytes;
    uint32_t capacity;
};

void PrintTo(const BufferCase &c, std::ostream *out) { *out << c.name; }

// A size whose byte count does not fit in 32 bits falls back to the default. 4194304 kilobytes are
// exactly 2^32 bytes, which would wrap to 0. The largest value would wrap to 0xFFFFFC00, so a test
// for zero after the multiplication is not enough to catch it.
constexpr BufferCase kBufferCases[] = {
    {"Unset", std::nullopt, 2048},
    {"OneKilobyte", 1, 1024},
    {"EightKilobytes", 8, 8192},
    {"Zero", 0, 2048},
    {"BeyondThirtyTwoBits", 4194304, 2048},
    {"Largest", UINT32_MAX, 2048},
};

// Instance is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StreamSetUp : public Instance, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(StreamSetUp, MakesAnEmptyStreamWithTheOptionsBuffer) {
    host::SetBufferOption(GetParam().kilobytes);
    host::InstrumentedFile file(std::vector<uint8_t>{1, 2, 3});
    RfxProc proc{};
    RfxStream *stream = nullptr;
    entry.localUp(file.hostFile(), &stream, &proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->capacity, GetParam().capacity);
    EXPECT_EQ(stream->host, file.hostFile());
    EXPECT_EQ(stream->remaining, 0);
    EXPECT_EQ(stream->filled, 0u);
    EXPECT_EQ(stream->bufPos, 0);
    EXPECT_EQ(stream->cur, nullptr);
    ASSERT_NE(stream->buffer, nullptr);
    EXPECT_TRUE(AllZero(stream->buffer, stream->capacity));
    // Making the stream must not touch the file, although it has three bytes to read.
    EXPECT_EQ(file.totalCalls(), 0);

    HostFile *handedBack = nullptr;
    entry.localDown(stream, &handedBack);
    EXPECT_EQ(handedBack, file.hostFile());
}

INSTANTIATE_TEST_SUITE_P(Option112, StreamSetUp, ::testing::ValuesIn(kBufferCases),
                         [](const auto &param) { return std::string(param.param.name); });

// The thread's 2 kilobytes win over the 8 set in general: 2048 bytes, not 8192.
TEST_F(Instance, ThreadOptionTakesPrecedence) {
    host::SetBufferOption(8);
    host::ScopedThreadBufferOption mine(2);
    host::InstrumentedFile file(std::vector<uint8_t>{});
    RfxProc proc{};
    RfxStream *stream = nullptr;
    entry.localUp(file.hostFile(), &stream, &proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->capacity, 2048u);
    entry.localDown(stream, nullptr);
}

TEST_F(Instance, StreamSetUpDefaultsEveryRoutineSlotAndNothingElse) {
    RfxProc *proc = entry.allocProc();
    ASSERT_NE(proc, nullptr);
    const uintptr_t handle = proc->allocHandle;
    host::InstrumentedFile file(std::vector<uint8_t>{});
    RfxStream *stream = nullptr;
    entry.localUp(file.hostFile(), &stream, proc);

    // These two slots belong to no routine id. The record was cleared when allocated, so they must
    // still be null.
    constexpr int kSlotsWithoutId[] = {127, 128};
    for (int slot = 0; slot < kRoutineSlots; ++slot) {
        const bool withoutId = slot == kSlotsWithoutId[0] || slot == kSlotsWithoutId[1];
        EXPECT_EQ(proc->rtns[slot], withoutId ? nullptr : Dummy()) << "slot " << slot;
    }
    EXPECT_TRUE(AllZero(&proc->state, sizeof proc->state));
    EXPECT_EQ(proc->userWord1, nullptr);
    EXPECT_EQ(proc->userWord2, nullptr);
    EXPECT_EQ(proc->allocHandle, handle);

    entry.localDown(stream, nullptr);
    entry.freeProc(proc);
}

// Null slots alone could not show whether the set-up skipped them or cleared them. A marker that
// is not null can; its address is only compared and never called.
TEST_F(Instance, StreamSetUpLeavesSlotsWithoutIdAsTheyWere) {
    RfxProc proc{};
    const SoRoutine marker = reinterpret_cast<SoRoutine>(&AllZero);
    proc.rtns[127] = marker;
    proc.rtns[128] = marker;
    host::InstrumentedFile file(std::vector<uint8_t>{});
    RfxStream *stream = nullptr;
    entry.localUp(file.hostFile(), &stream, &proc);
    EXPECT_EQ(proc.rtns[127], marker);
    EXPECT_EQ(proc.rtns[128], marker);
    entry.localDown(stream, nullptr);
}

// The address space the process uses now, in bytes.
uint64_t AddressSpaceInUse() {
    // The first number in statm is the total program size in pages. Zero stands for a failed
    // reading, which the caller treats as an error.
    unsigned long long pages = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    const int read = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    return read == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Run in a child process whose address space is capped, so the buffer of a
// gigabyte cannot be had: no stream, and the routines defaulted all the same.
void MakeStreamWithoutRoom() {
    constexpr uint64_t kHeadroom = 64u << 20;
    // 2^20 kilobytes are 2^30 bytes, which fits in 32 bits, so the size is not replaced by the
    // default, yet it far exceeds the 64 megabytes of headroom.
    constexpr uint32_t kGigabyteInKilobytes = 1u << 20;
    const uint64_t inUse = AddressSpaceInUse();
    // Each failing step has its own exit code: 2 for an unknown size, 3 for a limit not set, 4 for
    // a stream made after all, 5 for a slot not defaulted. _Exit leaves without running the exit
    // handlers and static destructors the child inherited.
    if (inUse == 0) std::_Exit(2);
    const rlimit cap{inUse + kHeadroom, inUse + kHeadroom};
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);

    host::SetBufferOption(kGigabyteInKilobytes);
    host::InstrumentedFile file(std::vector<uint8_t>{});
    RfxProc proc{};
    RfxStream placeholder{};
    // Starts out non-null, so the check below passes only if localUp stores null itself.
    RfxStream *stream = &placeholder;
    LoadedFilter().entry().localUp(file.hostFile(), &stream, &proc);
    if (stream != nullptr) std::_Exit(4);
    // 126 and 129 lie on either side of the two slots without an id.
    for (const int slot : {0, 10, 126, 129, 149}) {
        if (proc.rtns[slot] != Dummy()) std::_Exit(5);
    }
    std::_Exit(0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif

TEST_F(Instance, StreamWithoutRoomForItsBufferIsNullAndRoutinesAreDefaulted) {
    if (kSanitizedHeap) GTEST_SKIP() << "a sanitizer's heap does not live within an address-space cap";
    LoadedFilter();  // loaded before the child is made
    // The statement runs in a child process, because a lowered address-space limit would otherwise
    // stay with the test program.
    EXPECT_EXIT(MakeStreamWithoutRoom(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Instance, ReleasingNoStreamHandsBackNull) {
    HostFile placeholder{};
    // A non-null start shows that null is really written; the second call checks that the place
    // for the file may itself be null.
    HostFile *handedBack = &placeholder;
    entry.localDown(nullptr, &handedBack);
    EXPECT_EQ(handedBack, nullptr);
    entry.localDown(nullptr, nullptr);
}

}  // namespace
}  // namespace zazid::filtertest
