// The in-memory HostFile: positioning in both widths and reads up to the end.
#include "zazid/host/memory_file.h"

#include <gtest/gtest.h>

#include "tests/host/host_file_calls.h"

namespace zazid::host {
namespace {

TEST(MemoryFile, ReadsAndPositionsInBothWidths) {
    MemoryFile memory(Bytes(10));
    HostFile *file = memory.hostFile();
    EXPECT_EQ(MemoryFile::FromHostFile(file), &memory);
    EXPECT_EQ(file->query(file, HOST_FILE_QUERY_64BIT, nullptr), 0);

    EXPECT_EQ(ReadFrom(file, 4).bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Tell32(file), 4u);
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_END, static_cast<uint32_t>(-3)), 0);
    EXPECT_EQ(ReadFrom(file, 8).bytes, (std::vector<uint8_t>{8, 9, 10})) << "up to the end";
    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, 1), 0);
    int64_t position = -1;
    ASSERT_EQ(file->tell64(file, &position), 0);
    EXPECT_EQ(position, 1);
    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_END, 0), 0);
    EXPECT_EQ(Tell32(file), 10u);
}

TEST(MemoryFile, SeeksPastTheEndFindNothingThere) {
    MemoryFile memory(Bytes(10));
    HostFile *file = memory.hostFile();
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 0xFFFFFFF0u), 0);
    const ReadResult past = ReadFrom(file, 4);
    EXPECT_EQ(past.status, 0);
    EXPECT_EQ(past.claimed, 0u);
    EXPECT_EQ(Tell32(file), 0xFFFFFFF0u);
    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, int64_t{1} << 33), 0);
    uint32_t position = 0;
    EXPECT_NE(file->tell(file, &position), 0) << "not representable in 32 bits";
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_SET, -1), 0);
    EXPECT_NE(file->seek(file, HOST_FILE_SEEK_END, static_cast<uint32_t>(-11)), 0);
}

// A read smaller than the file starts with a short piece wherever it does not
// go on from the read before, and doubles the piece while it does; together
// the pieces are the file's bytes in order. A read that can hold the whole
// file gets all it asks for.
TEST(MemoryFile, ReadsSmallerThanTheFileComeInPiecesThatDoubleWhileTheyGoOn) {
    constexpr uint32_t kFirst = MemoryFile::kFirstPiece;
    constexpr uint32_t kAsked = 8 * kFirst;
    const std::vector<uint8_t> content = Bytes(static_cast<int>(kAsked + 100));
    MemoryFile memory(content);
    HostFile *file = memory.hostFile();
    constexpr uint32_t kStart = 90;
    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, kStart), 0);
    std::vector<uint8_t> gathered;
    std::vector<uint32_t> pieces;
    for (ReadResult got = ReadFrom(file, kAsked); !got.bytes.empty(); got = ReadFrom(file, kAsked)) {
        pieces.push_back(got.claimed);
        gathered.insert(gathered.end(), got.bytes.begin(), got.bytes.end());
    }
    const uint32_t left = static_cast<uint32_t>(content.size()) - kStart - 7 * kFirst;
    EXPECT_EQ(pieces, (std::vector<uint32_t>{kFirst, 2 * kFirst, 4 * kFirst, left}));
    EXPECT_EQ(gathered, std::vector<uint8_t>(content.begin() + kStart, content.end()));

    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, kStart), 0);
    EXPECT_EQ(ReadFrom(file, kAsked).claimed, kFirst) << "a move starts again with a short piece";
    EXPECT_EQ(ReadFrom(file, kFirst / 2).claimed, kFirst / 2) << "never more than asked";
    EXPECT_EQ(ReadFrom(file, kAsked).claimed, kFirst) << "and the piece after that is short again";
    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, 0), 0);
    EXPECT_EQ(ReadFrom(file, static_cast<uint32_t>(content.size())).bytes, content)
        << "a read that holds the whole file fills at once";
}

}  // namespace
}  // namespace zazid::host
