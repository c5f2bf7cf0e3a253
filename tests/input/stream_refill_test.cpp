// Refills: which host calls each one makes (the position is asked every
// time, a seek only when the host is elsewhere), which positioning pair
// serves it, and what end of file and host failures leave behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/input/stream_fixture.h"

namespace zazid::streamtest {
namespace {

using host::FaultKind;
using host::FileFault;
using host::FileSlot;

// Tell answers from the stream's own position: the first refill's counts are still exact after it,
// with one query, one tell64, one read and no seek.
TEST_F(StreamTest, RefillAsksThePositionAndSeeksOnlyWhenItDiffers) {
    EXPECT_EQ(Tell(), 0u);
    EXPECT_EQ(RfxGetByte(&stream), ByteAt(0));
    EXPECT_EQ(Calls(), Refill64());
    ExpectBytes(1, kCapacity - 1);
    EXPECT_EQ(Calls(), Refill64()) << "bytes inside the window need no host";

    // Byte 8 is the first one past the window [0, 8), so it costs a second refill.
    ExpectBytes(kCapacity, 1);
    EXPECT_EQ(Calls(), 2 * Refill64()) << "the host is already where the window ends";
    EXPECT_EQ(Tell(), kCapacity + 1);
}

// MoveHost clears the counts, so only the second refill is counted. Bytes 1 to 7 still come from
// the window; byte 8 finds the host at 15, moves it back to 8 and reads on to 16.
TEST_F(StreamTest, HostMovedElsewhereIsMovedBackBeforeTheRead) {
    ExpectBytes(0, 1);
    MoveHost(15);
    ExpectBytes(1, kCapacity);
    EXPECT_EQ(Calls(), Refill64(1));
    EXPECT_EQ(file.position(), 2u * kCapacity);
}

// Which pair serves the refills: the 64-bit one only when the query answers
// 0 and both of its slots are there.
struct PairCase {
    const char *name;
    int32_t queryAnswer;
    bool seek64;
    bool tell64;
    bool uses64;
};

void PrintTo(const PairCase &c, std::ostream *out) { *out << c.name; }

constexpr PairCase kPairs[] = {
    {"QueryZeroBothSlots", 0, true, true, true},
    {"QueryNonZero", 1, true, true, false},
    {"NoSeek64", 0, false, true, false},
    {"NoTell64", 0, true, false, false},
    {"NeitherSlot", 0, false, false, false},
};

class PositioningPair : public StreamTest, public ::testing::WithParamInterface<PairCase> {
protected:
    // Runs before the test's first read, so even the first refill meets the host described by the
    // parameter.
    void SetUp() override {
        file.setQueryAnswer(GetParam().queryAnswer);
        file.setSeek64Present(GetParam().seek64);
        file.setTell64Present(GetParam().tell64);
    }
    // The query is counted for either pair, even when a missing 64-bit slot already rules that
    // pair out.
    HostCalls Refill(int64_t seeks = 0) const {
        return GetParam().uses64 ? Refill64(seeks) : Refill32(seeks);
    }
};

// The 20 bytes come as windows of 8, 8 and 4; the fourth refill reads nothing and reports the end.
TEST_P(PositioningPair, ServesEveryRefill) {
    ExpectBytes(0, kFileSize);
    EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
    EXPECT_EQ(Calls(), 4 * Refill()) << "three windows and the end of the file";
}

// MoveHost itself goes through the 32-bit seek slot. Its reset of the counts keeps that call out
// of the one seek expected here.
TEST_P(PositioningPair, MovesTheHostBack) {
    ExpectBytes(0, 1);
    MoveHost(3);
    ExpectBytes(1, kCapacity);
    EXPECT_EQ(Calls(), Refill(1));
}

INSTANTIATE_TEST_SUITE_P(Hosts, PositioningPair, ::testing::ValuesIn(kPairs),
                         [](const auto &param) { return std::string(param.param.name); });

// The end is not remembered: each further attempt costs a full refill without a seek, and the
// position stays at 20.
TEST_F(StreamTest, EveryReadAtTheEndAsksTheHostAgain) {
    ExpectBytes(0, kFileSize);
    const HostCalls atEnd = Calls();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
        EXPECT_EQ(Calls(), atEnd + attempt * Refill64()) << "attempt " << attempt;
        EXPECT_EQ(Tell(), uint32_t{kFileSize});
        EXPECT_EQ(stream.filled, 0u);
        EXPECT_EQ(stream.remaining, 0);
    }
    EXPECT_EQ(RfxGetWord(&stream), kWordPastEnd);
    // The number is spelled out as well, so a changed constant cannot pass unnoticed.
    EXPECT_EQ(RfxGetWord(&stream), 0xFEFF);
}

TEST_F(StreamTest, WordsAreLittleEndianAcrossWindowsAndUpToTheEnd) {
    EXPECT_EQ(RfxGetWord(&stream), ByteAt(0) + 256 * ByteAt(1));
    // Position 7 leaves one byte in the window, so the word's high byte has to come from the next
    // refill: 0x47 and 0x48 give 0x4847.
    ASSERT_EQ(RfxBufSeek(&stream, kCapacity - 1, HOST_FILE_SEEK_SET), 0);
    EXPECT_EQ(RfxGetWord(&stream), ByteAt(kCapacity - 1) + 256 * ByteAt(kCapacity));
    ASSERT_EQ(RfxBufSeek(&stream, kFileSize - 1, HOST_FILE_SEEK_SET), 0);
    // The missing high byte counts as -1, giving 0x53 - 256 = -173, which differs from the value
    // for a word wholly past the end.
    EXPECT_EQ(RfxGetWord(&stream), ByteAt(kFileSize - 1) - 256) << "high byte missing";
}

// The next refill has to start after the bytes really delivered. Counting a full window instead
// would skip bytes and force a seek.
TEST_F(StreamTest, ShortReadsLoseNothing) {
    file.addFault(FileFault{FileSlot::Read, 1, FaultKind::ShortRead, 3, true});
    ExpectBytes(0, kFileSize);
    EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
    EXPECT_EQ(Calls().seek64, 0) << "each short window ends where the host stands";
}

TEST_F(StreamTest, FailedReadDropsItsCountAndKeepsThePosition) {
    // The first read fills the window with bytes 0 to 7; the second, made for byte 8, fails.
    file.addFault(FileFault{FileSlot::Read, 2, FaultKind::Error});
    ExpectBytes(0, kCapacity);
    EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
    EXPECT_EQ(stream.filled, 0u) << "the count a failing read claims is not kept";
    EXPECT_EQ(stream.remaining, 0);
    EXPECT_EQ(Tell(), kCapacity);
    ExpectBytes(kCapacity, 1);  // the next read tries again from there
}

// The host is moved away so that the refill for byte 8 needs a seek, which then fails. The seven
// bytes still buffered are delivered first, without a host call.
TEST_F(StreamTest, FailedHostSeekInARefillDeliversNothing) {
    ExpectBytes(0, 1);
    MoveHost(15);
    file.addFault(FileFault{FileSlot::Seek64, 1, FaultKind::Error});
    ExpectBytes(1, kCapacity - 1);
    EXPECT_EQ(RfxGetByte(&stream), kEndOfData);
    // Slots not named stay zero, so the comparison also proves that no read was made.
    const HostCalls queryTellFailedSeek{.query = 1, .tell64 = 1, .seek64 = 1};
    EXPECT_EQ(Calls(), queryTellFailedSeek) << "no read after the failure";
    EXPECT_EQ(Tell(), kCapacity);
    ExpectBytes(kCapacity, 1);
}

// A host that claims to have delivered more than the buffer holds: the
// stream keeps only what fits and reads the rest again.
HostFileReadFn realRead = nullptr;
// A count of zero is left alone, so the end of the file still looks like the end.
int32_t OverclaimingRead(HostFile *file, void *buffer, uint32_t count, uint32_t *got) {
    const int32_t status = realRead(file, buffer, count, got);
    if (*got > 0) *got += 5;
    return status;
}

TEST_F(StreamTest, DeliveryClaimedBeyondTheBufferIsCut) {
    // The real function has to be saved before the slot is replaced, because the wrapper calls it
    // through realRead.
    realRead = file.hostFile()->read;
    file.hostFile()->read = &OverclaimingRead;
    // A full read of 8 is reported as 13. Keeping that count would serve bytes from beyond the
    // buffer and put the next refill at 13 instead of 8.
    ExpectBytes(0, 2 * kCapacity);
    EXPECT_EQ(stream.filled, kCapacity);
}

}  // namespace
}  // namespace zazid::streamtest
