// Seeks: inside the buffered window only the cursor moves; anywhere else
// the buffer is emptied and the host moved; from the end the host is asked
// where the end is. VwStreamSeek and VwStreamTell at the exported face.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/input/stream_fixture.h"

namespace zazid::streamtest {
namespace {

using host::FaultKind;
using host::FileFault;
using host::FileSlot;

bool SameStream(const RfxStream &a, const RfxStream &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(StreamTest, SeeksInsideTheWindowNeedNoHost) {
    ExpectBytes(0, 2);
    const HostCalls before = Calls();
    for (const uint32_t target : {5u, 1u, 7u, 0u, 7u}) {
        ASSERT_EQ(RfxBufSeek(&stream, target, HOST_FILE_SEEK_SET), 0);
        EXPECT_EQ(Tell(), target);
        ExpectBytes(target, 1);
    }
    EXPECT_EQ(Calls(), before);
}

// Outside the window, just past it included: one host seek, an empty
// buffer, and the next byte read from the new position.
TEST_F(StreamTest, SeeksOutsideTheWindowMoveTheHost) {
    for (const uint32_t target : {uint32_t{kCapacity}, 17u, 2u, 19u}) {
        ExpectBytes(RfxStreamPosition(&stream), 1);  // a window to leave
        file.resetCounts();
        ASSERT_EQ(RfxBufSeek(&stream, target, HOST_FILE_SEEK_SET), 0);
        EXPECT_EQ(Calls(), (HostCalls{.seek = 1})) << "target " << target;
        EXPECT_EQ(stream.filled, 0u);
        EXPECT_EQ(stream.remaining, 0);
        EXPECT_EQ(stream.bufPos, target);
        EXPECT_EQ(Tell(), target);
        ExpectBytes(target, 1);
        EXPECT_EQ(Calls(), (HostCalls{.seek = 1}) + Refill64()) << "target " << target;
    }
}

TEST_F(StreamTest, FailedSeekLeavesTheStreamAtTheTarget) {
    file.addFault(FileFault{FileSlot::Seek, 1, FaultKind::Error});
    EXPECT_EQ(RfxBufSeek(&stream, 12, HOST_FILE_SEEK_SET), kEndOfData);
    EXPECT_EQ(Tell(), 12u);
    EXPECT_EQ(stream.filled, 0u);
    ExpectBytes(12, 1);  // the refill moves the host itself
    EXPECT_EQ(Calls(), (HostCalls{.seek = 1}) + Refill64(1));
}

TEST_F(StreamTest, SeekFromTheEndTellsTheFileSize) {
    ASSERT_EQ(RfxBufSeek(&stream, 0, HOST_FILE_SEEK_END), 0);
    EXPECT_EQ(Tell(), uint32_t{kFileSize});
    EXPECT_EQ(Calls(), (HostCalls{.tell = 1, .seek = 2}));
    EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
}

TEST_F(StreamTest, SeekFromTheEndCanLandInsideTheWindow) {
    ASSERT_EQ(RfxBufSeek(&stream, 16, HOST_FILE_SEEK_SET), 0);
    ExpectBytes(16, 1);  // window 16 to 20
    file.resetCounts();
    constexpr uint32_t kTwoBack = static_cast<uint32_t>(-2);
    ASSERT_EQ(RfxBufSeek(&stream, kTwoBack, HOST_FILE_SEEK_END), 0);
    EXPECT_EQ(Calls(), (HostCalls{.tell = 1, .seek = 1})) << "no second seek inside the window";
    ExpectBytes(kFileSize - 2, 2);
}

TEST_F(StreamTest, FailedSeekFromTheEndChangesNothing) {
    for (const FileSlot failing : {FileSlot::Seek, FileSlot::Tell}) {
        ExpectBytes(RfxStreamPosition(&stream), 1);
        const RfxStream before = stream;
        file.clearFaults();
        file.resetCounts();
        file.addFault(FileFault{failing, 1, FaultKind::Error});
        EXPECT_EQ(RfxBufSeek(&stream, 0, HOST_FILE_SEEK_END), kEndOfData);
        EXPECT_TRUE(SameStream(stream, before)) << "slot " << static_cast<int>(failing);
    }
}

TEST_F(StreamTest, ExportedSeekAndTellWorkOnAbsolutePositions) {
    EXPECT_EQ(Tell(), 0u);
    const uint32_t target = 13;
    EXPECT_EQ(VwStreamSeek(&stream, &target), 0);
    EXPECT_EQ(Tell(), target);
    ExpectBytes(target, 1);
    EXPECT_EQ(Tell(), target + 1);

    file.addFault(FileFault{FileSlot::Seek, 1, FaultKind::Error, 0, true});
    const uint32_t outside = 2;
    EXPECT_EQ(VwStreamSeek(&stream, &outside), kEndOfData);
    EXPECT_EQ(Tell(), outside);
}

// Positions of 2^31 and above are not served, but reaching for one is no
// fault: the host finds nothing there.
TEST_F(StreamTest, PositionsBeyondTwoGigabytesDeliverNothing) {
    for (const uint32_t far : {0x80000000u, 0xFFFFFFFFu}) {
        ASSERT_EQ(RfxBufSeek(&stream, far, HOST_FILE_SEEK_SET), 0);
        EXPECT_EQ(Tell(), far);
        EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
        EXPECT_EQ(Tell(), far);
    }
}

// The seek outside the window and the byte read there in one call: the same
// byte, stream and host calls as RfxBufSeek then RfxGetByte on a second
// stream over the same bytes, with every kind of failing host call.
TEST(StreamSeekAndRead, InOneCallIsTheSeekThenTheByte) {
    constexpr uint32_t kCapacity = 8;
    constexpr int kFileSize = 20;
    constexpr uint32_t kWindowStart = 9;  // the window to leave: [9, 17)
    struct Side {
        host::InstrumentedFile file{Content(kFileSize)};
        std::vector<uint8_t> buffer = std::vector<uint8_t>(kCapacity);
        RfxStream stream{};
        Side() {
            stream.host = file.hostFile();
            stream.buffer = buffer.data();
            stream.capacity = kCapacity;
        }
        std::vector<int64_t> standing() const {
            return {stream.remaining, stream.filled, stream.bufPos, stream.cur - stream.buffer};
        }
    };
    const std::vector<std::optional<FileFault>> faults = {
        std::nullopt,
        FileFault{FileSlot::Seek, 1, FaultKind::Error},
        FileFault{FileSlot::Query, 1, FaultKind::Error},
        FileFault{FileSlot::Tell64, 1, FaultKind::Error},
        FileFault{FileSlot::Read, 1, FaultKind::Error},
        FileFault{FileSlot::Read, 1, FaultKind::ZeroRead},
        FileFault{FileSlot::Read, 1, FaultKind::ShortRead, 3},
    };
    for (const uint32_t target : {0u, 8u, 17u, 19u, uint32_t{kFileSize}, 0x80000000u})
    for (const std::optional<FileFault> &fault : faults) {
        Side one, two;
        for (Side *side : {&one, &two}) {
            RfxBufSeek(&side->stream, kWindowStart, HOST_FILE_SEEK_SET);
            ASSERT_EQ(RfxGetByte(&side->stream), ByteAt(kWindowStart));
            side->file.resetCounts();
            if (fault) side->file.addFault(*fault);
        }
        const std::string where = "target " + std::to_string(target) + ", fault slot " +
                                  std::to_string(fault ? static_cast<int>(fault->slot) : -1);
        ASSERT_FALSE(RfxSeekInWindow(&one.stream, target)) << where;
        const int byte = RfxSeekOutsideWindowAndGetByte(&one.stream, target);
        RfxBufSeek(&two.stream, target, HOST_FILE_SEEK_SET);
        EXPECT_EQ(byte, RfxGetByte(&two.stream)) << where;
        EXPECT_EQ(one.standing(), two.standing()) << where;
        for (const auto slot : {FileSlot::Read, FileSlot::Seek, FileSlot::Tell, FileSlot::Query,
                                FileSlot::Seek64, FileSlot::Tell64}) {
            EXPECT_EQ(one.file.calls(slot), two.file.calls(slot))
                << where << ", calls of slot " << static_cast<int>(slot);
        }
    }
}

}  // namespace
}  // namespace zazid::streamtest
