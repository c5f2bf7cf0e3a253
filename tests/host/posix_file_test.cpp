// The POSIX HostFile over a small file on disk: both positioning widths,
// reads to the end, and the choice not to offer the 64-bit pair.
#include "zazid/host/posix_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zazid::host {
namespace {

class PosixFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = ::testing::TempDir() + "posix_file_test_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < kSize; ++i) out.put(static_cast<char>('a' + i));
    }
    void TearDown() override { std::remove(path.c_str()); }

    static std::string Read(HostFile *file, uint32_t count) {
        std::string buffer(count, '\0');
        uint32_t got = 0xDEAD;
        EXPECT_EQ(file->read(file, buffer.data(), count, &got), 0);
        buffer.resize(got);
        return buffer;
    }

    static constexpr int kSize = 6;
    std::string path;
};

TEST_F(PosixFileTest, ReadsAndPositionsInBothWidths) {
    PosixFile posix(path);
    ASSERT_TRUE(posix.isOpen());
    HostFile *file = posix.hostFile();
    EXPECT_EQ(PosixFile::FromHostFile(file), &posix);
    EXPECT_EQ(file->query(file, HOST_FILE_QUERY_64BIT, nullptr), 0);

    EXPECT_EQ(Read(file, 2), "ab");
    uint32_t position = 0;
    ASSERT_EQ(file->tell(file, &position), 0);
    EXPECT_EQ(position, 2u);
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_END, static_cast<uint32_t>(-2)), 0);
    EXPECT_EQ(Read(file, 10), "ef") << "a short delivery at the end";
    EXPECT_EQ(Read(file, 10), "");

    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, 1), 0);
    int64_t position64 = 0;
    ASSERT_EQ(file->tell64(file, &position64), 0);
    EXPECT_EQ(position64, 1);
    EXPECT_EQ(Read(file, 3), "bcd");
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_END, 0), 0);
    ASSERT_EQ(file->tell(file, &position), 0);
    EXPECT_EQ(position, uint32_t{kSize});
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_SET, -1), 0);
}

TEST_F(PosixFileTest, WithoutTheSixtyFourBitPairTheQuerySaysSo) {
    PosixFile posix(path, /*offer64=*/false);
    ASSERT_TRUE(posix.isOpen());
    HostFile *file = posix.hostFile();
    EXPECT_NE(file->query(file, HOST_FILE_QUERY_64BIT, nullptr), 0);
    EXPECT_EQ(file->seek64, nullptr);
    EXPECT_EQ(file->tell64, nullptr);
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 4), 0);
    EXPECT_EQ(Read(file, 4), "ef");
}

TEST_F(PosixFileTest, MissingFileReportsWhy) {
    PosixFile posix(path + ".missing");
    EXPECT_FALSE(posix.isOpen());
    EXPECT_EQ(posix.error(), ENOENT);
}

}  // namespace
}  // namespace zazid::host

namespace zazid::host {
namespace {

TEST_F(PosixFileTest, PositionsPastTheEndReadNothingAndOverflowIsRefused) {
    PosixFile posix(path);
    ASSERT_TRUE(posix.isOpen());
    HostFile *file = posix.hostFile();
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 100), 0);
    EXPECT_EQ(Read(file, 4), "") << "past the end a read delivers nothing";
    int64_t position = 0;
    ASSERT_EQ(file->tell64(file, &position), 0);
    EXPECT_EQ(position, 100);
    EXPECT_EQ(file->seek(file, 1, static_cast<uint32_t>(-98)), 0) << "back from here";
    EXPECT_EQ(Read(file, 2), "cd");
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_END, INT64_MAX), 0);
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_END, -7), 0);
    ASSERT_EQ(file->tell64(file, &position), 0);
    EXPECT_EQ(position, 4) << "a refused seek leaves the position";
}

}  // namespace
}  // namespace zazid::host
