// Taking the buffered bytes in one piece: the same bytes, the same stream
// state and the same host calls as reading them one at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/input/stream_fixture.h"

namespace zazid::streamtest {
namespace {

// A second stream over an identical file, read byte by byte, against which
// the stream of the fixture, read by taking what is buffered, is compared.
class TakeBufferedTest : public StreamTest {
protected:
    TakeBufferedTest() {
        byteStream.host = byteFile.hostFile();
        byteStream.buffer = byteBuffer.data();
        byteStream.capacity = kCapacity;
    }

    // Takes what is buffered and reads a byte on its own only when nothing
    // is, until count bytes have come; first, when asked, tries to take all
    // of them at once, which either takes every one or leaves the stream be.
    std::vector<int> TakeAndRead(int count, bool whollyFirst = false) {
        std::vector<int> got;
        uint8_t piece[kFileSize + kCapacity];
        if (whollyFirst && RfxTakeWhollyBuffered(&stream, piece, count)) {
            return std::vector<int>(piece, piece + count);
        }
        while (static_cast<int>(got.size()) < count) {
            const int taken = RfxTakeBuffered(&stream, piece, count - static_cast<int>(got.size()));
            got.insert(got.end(), piece, piece + taken);
            if (taken == 0) got.push_back(RfxGetByte(&stream));
        }
        return got;
    }

    std::vector<int> ReadByBytes(int count) {
        std::vector<int> got;
        for (int i = 0; i < count; ++i) got.push_back(RfxGetByte(&byteStream));
        return got;
    }

    void SeekBoth(uint32_t position) {
        RfxBufSeek(&stream, position, HOST_FILE_SEEK_SET);
        RfxBufSeek(&byteStream, position, HOST_FILE_SEEK_SET);
    }

    // Where each stream stands, relative to its own buffer.
    static std::vector<int64_t> Standing(const RfxStream &s) {
        return {s.remaining, s.filled, s.bufPos, s.cur == nullptr ? -1 : s.cur - s.buffer};
    }

    host::InstrumentedFile byteFile{Content(kFileSize)};
    std::vector<uint8_t> byteBuffer = std::vector<uint8_t>(kCapacity);
    RfxStream byteStream{};
};

TEST_F(TakeBufferedTest, TakesNothingFromAnEmptyBufferAndAsksNoHost) {
    uint8_t piece[kCapacity] = {};
    EXPECT_EQ(RfxTakeBuffered(&stream, piece, 4), 0);
    EXPECT_EQ(Calls(), HostCalls{});
    EXPECT_EQ(Tell(), 0u);
}

TEST_F(TakeBufferedTest, TakesAtMostWhatTheWindowHoldsThenTheNextByteRefills) {
    ExpectBytes(0, 1);  // the window is [0, 8), seven bytes left
    const HostCalls afterRefill = Calls();
    uint8_t piece[kFileSize] = {};
    EXPECT_EQ(RfxTakeBuffered(&stream, piece, 0), 0);
    ASSERT_EQ(RfxTakeBuffered(&stream, piece, 3), 3);
    ASSERT_EQ(RfxTakeBuffered(&stream, piece + 3, 10), 4);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(piece[i], ByteAt(1 + i)) << "byte " << 1 + i;
    EXPECT_EQ(Tell(), kCapacity);
    EXPECT_EQ(RfxTakeBuffered(&stream, piece, 10), 0);
    EXPECT_EQ(Calls(), afterRefill);
    ExpectBytes(kCapacity, 1);
    EXPECT_EQ(Calls(), afterRefill + Refill64());
}

// Every start and length over a file of two full windows and a short one,
// through the end of the data, taking piece by piece and trying the whole
// count at once first: what is delivered, where the stream stands and which
// host calls were made match byte-by-byte reading exactly.
TEST_F(TakeBufferedTest, MatchesByteReadsFromEveryStartForEveryLength) {
    for (const bool whollyFirst : {false, true})
    for (uint32_t start = 0; start <= kFileSize; ++start) {
        for (int count = 0; count <= kFileSize + 2; ++count) {
            file.resetCounts();
            byteFile.resetCounts();
            SeekBoth(0);
            TakeAndRead(1);  // a window at 0, so starts inside it move only the cursor
            ReadByBytes(1);
            SeekBoth(start);
            EXPECT_EQ(TakeAndRead(count, whollyFirst), ReadByBytes(count))
                << "start " << start << ", " << count << (whollyFirst ? ", wholly first" : "");
            EXPECT_EQ(Standing(stream), Standing(byteStream)) << "start " << start << ", " << count;
            for (const auto slot : {host::FileSlot::Read, host::FileSlot::Seek, host::FileSlot::Tell,
                                    host::FileSlot::Query, host::FileSlot::Seek64,
                                    host::FileSlot::Tell64}) {
                EXPECT_EQ(file.calls(slot), byteFile.calls(slot))
                    << "slot " << static_cast<int>(slot) << ", start " << start << ", " << count;
            }
        }
    }
}

}  // namespace
}  // namespace zazid::streamtest
