// The memory and option services a host process gives the filter, and the
// controls tests use to make them fail.
#include "host/testing/service_controls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

#include "zazid/filter.h"

namespace zazid::host {
namespace {

// The counts and failure controls belong to the process, not to a test. Resetting before each test
// lets it expect exact counts, and resetting after it keeps a failure or option set here from
// reaching other tests.
class Services : public ::testing::Test {
protected:
    void SetUp() override { ResetServices(); }
    void TearDown() override { ResetServices(); }
};

// The option as the filter asks for it: a 16-byte area and its length.
std::optional<uint32_t> AskBufferOption(int32_t option = RFX_OPTION_BUFFER_KB) {
    // The length goes in by pointer along with the area, and a non-zero status means that there is
    // no value to read.
    unsigned char area[16] = {};
    uint32_t size = sizeof area;
    if (UTGetGlobalOption(option, area, &size) != 0) return std::nullopt;
    uint32_t value = 0;
    // The value lies in the first four bytes of the area; copying it out avoids reading a byte
    // array through an integer pointer.
    std::memcpy(&value, area, sizeof value);
    return value;
}

TEST_F(Services, BlocksLiveFromAllocationToFree) {
    // Live blocks are compared with this starting number, not with zero, so blocks that something
    // else still holds do not matter.
    const int64_t liveBefore = GetServiceCounts().liveBlocks;
    const uintptr_t handle = SYSNativeAlloc(64);
    ASSERT_NE(handle, 0u);
    auto *block = static_cast<unsigned char *>(SYSNativeLock(handle));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 64);  // the whole block is usable
    EXPECT_EQ(SYSNativeLock(handle), block) << "the same block each time";
    EXPECT_EQ(SYSNativeUnlock(handle), 0);
    // The block was locked twice and unlocked once, and the free still succeeds: locks need not be
    // balanced before it.
    EXPECT_EQ(SYSNativeFree(handle), 0);

    const ServiceCounts counts = GetServiceCounts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.lastAllocSize, 64u);
    EXPECT_EQ(counts.locks, 2);
    EXPECT_EQ(counts.unlocks, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.liveBlocks, liveBefore);
}

TEST_F(Services, UnknownHandlesAreRefused) {
    const uintptr_t handle = SYSNativeAlloc(8);
    ASSERT_EQ(SYSNativeFree(handle), 0);
    // A handle already freed, the zero that a failed allocation returns, and a value with all bits
    // set, all to be refused without a crash.
    for (const uintptr_t stale : {handle, uintptr_t{0}, ~uintptr_t{0}}) {
        EXPECT_EQ(SYSNativeLock(stale), nullptr);
        EXPECT_NE(SYSNativeUnlock(stale), 0);
        EXPECT_NE(SYSNativeFree(stale), 0);
    }
    // Only the first free counts; the three refused ones leave the number alone.
    EXPECT_EQ(GetServiceCounts().frees, 1);
}

TEST_F(Services, FailureControlsHoldUntilCleared) {
    SetAllocationFailure(true);
    EXPECT_EQ(SYSNativeAlloc(8), 0u);
    SetAllocationFailure(false);
    const uintptr_t handle = SYSNativeAlloc(8);
    ASSERT_NE(handle, 0u);

    // The lock failure leaves the block itself alone: once it is cleared, the same handle locks
    // and frees normally.
    SetLockFailure(true);
    EXPECT_EQ(SYSNativeLock(handle), nullptr);
    SetLockFailure(false);
    EXPECT_NE(SYSNativeLock(handle), nullptr);
    EXPECT_EQ(SYSNativeFree(handle), 0);
}

TEST_F(Services, BufferOptionIsProcessWideWithAThreadOverride) {
    EXPECT_EQ(AskBufferOption(), std::nullopt);
    SetBufferOption(8);
    EXPECT_EQ(AskBufferOption(), 8u);
    EXPECT_EQ(AskBufferOption(RFX_OPTION_BUFFER_KB + 1), std::nullopt) << "only option 112";
    {
        ScopedThreadBufferOption mine(2);
        EXPECT_EQ(AskBufferOption(), 2u);
        std::optional<uint32_t> seenElsewhere;
        std::thread other([&] { seenElsewhere = AskBufferOption(); });
        // The join comes before the check, so the other thread has finished writing seenElsewhere
        // when it is read.
        other.join();
        EXPECT_EQ(seenElsewhere, 8u) << "the override is the calling thread's only";
        {
            // An empty override hides the outer one of 2 and lets the process value of 8 through;
            // it does not make the option missing.
            ScopedThreadBufferOption none(std::nullopt);
            EXPECT_EQ(AskBufferOption(), 8u);
        }
        // The end of the inner scope brings back the override that was there before it, so scopes
        // can be nested.
        EXPECT_EQ(AskBufferOption(), 2u);
    }
    EXPECT_EQ(AskBufferOption(), 8u);
    SetBufferOption(std::nullopt);
    EXPECT_EQ(AskBufferOption(), std::nullopt);
    // Every query counts, whatever its answer and whichever thread asks: the nine are the eight
    // made here, refused ones included, and the one from the other thread.
    EXPECT_EQ(GetServiceCounts().optionQueries, 9);
}

TEST_F(Services, OptionNeedsARoomyEnoughArea) {
    // With a value set, the refusals below come from the arguments and not from a missing option,
    // as the last call shows by succeeding.
    SetBufferOption(4);
    unsigned char area[16] = {};
    // One byte less than the 32-bit value needs.
    uint32_t tooSmall = 3;
    EXPECT_NE(UTGetGlobalOption(RFX_OPTION_BUFFER_KB, area, &tooSmall), 0);
    EXPECT_NE(UTGetGlobalOption(RFX_OPTION_BUFFER_KB, nullptr, &tooSmall), 0);
    uint32_t size = sizeof area;
    EXPECT_NE(UTGetGlobalOption(RFX_OPTION_BUFFER_KB, area, nullptr), 0);
    EXPECT_EQ(UTGetGlobalOption(RFX_OPTION_BUFFER_KB, area, &size), 0);
}

}  // namespace
}  // namespace zazid::host
