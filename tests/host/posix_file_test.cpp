// The POSIX HostFile over a small file on disk: both positioning widths,
// reads to the end, and the choice not to offer the 64-bit pair.
#include "zazid/host/posix_file.h"

#include "tests/host/six_byte_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zazid::host {
namespace {

using PosixFileTest = SixByteFileTest;

TEST_F(PosixFileTest, ReadsAndPositionsInBothWidths) {
    auto posix = PosixFile::Open(path);
    ASSERT_TRUE(posix.ok()) << posix.error().message;
    HostFile *file = (*posix)->hostFile();
    // The HostFile pointer must lead back to the very object that owns it, not to a copy.
    EXPECT_EQ(PosixFile::FromHostFile(file), posix->get());
    ExpectReadsAndPositionsInBothWidths(file);
    // The shared checks end at position 4, after "bcd" is read from 1, so this seek really moves,
    // and the 32-bit tell then gives the file's size.
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_END, 0), 0);
    uint32_t position = 0;
    ASSERT_EQ(file->tell(file, &position), 0);
    EXPECT_EQ(position, uint32_t{kSize});
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_SET, -1), 0);
}

TEST_F(PosixFileTest, WithoutTheSixtyFourBitPairTheQuerySaysSo) {
    auto posix = PosixFile::Open(path, /*offer64=*/false);
    ASSERT_TRUE(posix.ok()) << posix.error().message;
    HostFile *file = (*posix)->hostFile();
    // A host file without the pair leaves both pointers null, so callers have to ask this query
    // before they call seek64 or tell64. The 32-bit seek must go on working alone: from 4, a read
    // of four bytes delivers the two that are left.
    EXPECT_NE(file->query(file, HOST_FILE_QUERY_64BIT, nullptr), 0);
    EXPECT_EQ(file->seek64, nullptr);
    EXPECT_EQ(file->tell64, nullptr);
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 4), 0);
    EXPECT_EQ(Read(file, 4), "ef");
}

TEST_F(PosixFileTest, PathsThatCannotBeOpenedAreRefusedWithAReason) {
    // The second path treats the fixture's regular file as a directory, which the system refuses
    // with ENOTDIR. That gives a different code from a missing file, and the system's own text
    // ends the message.
    const struct {
        std::string where;
        ErrorCode code;
        const char *message;
    } cases[] = {
        {path + ".missing", ErrorCode::NoSuchFile, "no such file"},
        {path + "/below", ErrorCode::NotReadable, "cannot open it: Not a directory"},
    };
    for (const auto &[where, code, message] : cases) {
        auto posix = PosixFile::Open(where);
        ASSERT_FALSE(posix.ok()) << where;
        EXPECT_EQ(posix.error().code, code) << where;
        EXPECT_EQ(posix.error().message, message);
    }
}

}  // namespace
}  // namespace zazid::host

namespace zazid::host {
namespace {

TEST_F(PosixFileTest, PositionsPastTheEndReadNothingAndOverflowIsRefused) {
    auto posix = PosixFile::Open(path);
    ASSERT_TRUE(posix.ok()) << posix.error().message;
    HostFile *file = (*posix)->hostFile();
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 100), 0);
    EXPECT_EQ(Read(file, 4), "") << "past the end a read delivers nothing";
    int64_t position = 0;
    ASSERT_EQ(file->tell64(file, &position), 0);
    EXPECT_EQ(position, 100);
    // The offset must be taken as signed although its parameter is unsigned: 100 - 98 = 2, and
    // reading "cd" then moves the position to 4.
    EXPECT_EQ(file->seek(file, 1, static_cast<uint32_t>(-98)), 0) << "back from here";
    EXPECT_EQ(Read(file, 2), "cd");
    // From the end at 6, the first target exceeds INT64_MAX and the second is -1; neither may
    // disturb the position, which tell64 confirms.
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_END, INT64_MAX), 0);
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_END, -7), 0);
    ASSERT_EQ(file->tell64(file, &position), 0);
    EXPECT_EQ(position, 4) << "a refused seek leaves the position";
}

}  // namespace
}  // namespace zazid::host
