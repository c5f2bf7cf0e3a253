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

}  // namespace
}  // namespace zazid::host
