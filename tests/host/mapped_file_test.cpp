// The mapped HostFile over a small file on disk: both positioning widths,
// reads to the end and past it, refused seeks, the bytes it lends, and the
// paths it cannot map.
#include "zazid/host/mapped_file.h"

#include "tests/host/six_byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zazid::host {
namespace {

using MappedFileTest = SixByteFileTest;

TEST_F(MappedFileTest, ReadsAndPositionsInBothWidthsAndLendsTheBytes) {
    auto mapped = MappedFile::Open(path);
    ASSERT_TRUE(mapped.ok()) << mapped.error().message;
    MappedFile &map = **mapped;
    HostFile *file = map.hostFile();
    // The view is built from pointer and size, so lent bytes that are too many or too few fail the
    // comparison as well.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(map.bytes().data()),
                               map.bytes().size()),
              kContent);
    // The shared checks begin by reading "ab", so the position must still be 0 here; looking at
    // bytes() must not have moved it.
    ExpectReadsAndPositionsInBothWidths(file);
}

TEST_F(MappedFileTest, PositionsPastTheEndReadNothingAndOverflowIsRefused) {
    auto mapped = MappedFile::Open(path);
    ASSERT_TRUE(mapped.ok());
    HostFile *file = (*mapped)->hostFile();
    ASSERT_EQ(file->seek(file, HOST_FILE_SEEK_SET, 100), 0);
    EXPECT_EQ(Read(file, 4), "") << "past the end a read delivers nothing";
    // Mode 1 counts from the current position, and the offset passes through an unsigned parameter
    // but has to act as negative: 100 - 98 = 2, where "cd" starts. This lands right only if the
    // empty read before it left the position at 100.
    EXPECT_EQ(file->seek(file, 1, static_cast<uint32_t>(-98)), 0) << "back from here";
    EXPECT_EQ(Read(file, 2), "cd");
    // Three refusals in a row: 6 + INT64_MAX does not fit in 64 bits, 6 - 7 = -1 lies before the
    // start, and 5 is no seek mode. The tell64 after them must still give 4, where reading "cd"
    // ended.
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_END, INT64_MAX), 0);
    EXPECT_NE(file->seek64(file, HOST_FILE_SEEK_END, -7), 0);
    EXPECT_NE(file->seek64(file, 5, 0), 0) << "an unknown mode";
    int64_t position = 0;
    ASSERT_EQ(file->tell64(file, &position), 0);
    EXPECT_EQ(position, 4) << "a refused seek leaves the position";
    // 2^33 is a valid 64-bit position far past the end, so the seek succeeds; only the 32-bit tell
    // has to fail, rather than hand back a truncated 0.
    ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_SET, INT64_C(1) << 33), 0);
    uint32_t position32 = 0;
    EXPECT_NE(file->tell(file, &position32), 0) << "a position 32 bits cannot hold";
}

// Small files are read whole, larger ones mapped; both serve the same bytes.
TEST_F(MappedFileTest, FilesOnEitherSideOfTheReadWholeLimitServeTheirBytes) {
    // The limit itself still counts as read whole and one byte more is mapped, so the first two
    // sizes pin the boundary; the third ends partway through a page.
    for (const size_t size : {MappedFile::kReadWholeLimit, MappedFile::kReadWholeLimit + 1,
                              MappedFile::kReadWholeLimit * 3 + 5}) {
        std::string content(size, '\0');
        // The letters repeat every 23 bytes, a length that does not divide a page. Bytes served
        // from one 4096-byte page too far would be off by 4096 % 23 = 2 letters and so differ.
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Open looks at it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        auto mapped = MappedFile::Open(path);
        ASSERT_TRUE(mapped.ok()) << mapped.error().message;
        const std::span<const uint8_t> bytes = (*mapped)->bytes();
        EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                  content) << size;
        HostFile *file = (*mapped)->hostFile();
        ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_END, -3), 0);
        EXPECT_EQ(Read(file, 10), content.substr(size - 3)) << size;
        EXPECT_EQ(Read(file, 10), "") << size;
    }
}

TEST_F(MappedFileTest, AnEmptyFileMapsToNoBytes) {
    // Cuts the fixture's six bytes to none. mmap refuses a length of zero, so Open has to succeed
    // here without relying on a mapping of the file.
    std::ofstream(path, std::ios::trunc).close();
    auto mapped = MappedFile::Open(path);
    ASSERT_TRUE(mapped.ok()) << mapped.error().message;
    EXPECT_TRUE((*mapped)->bytes().empty());
    EXPECT_EQ(Read((*mapped)->hostFile(), 4), "");
}

// A file changed after it was opened, on either side of the read-whole
// limit: cut short (a mapped file's lost pages read as zeros instead of
// ending the process with SIGBUS), written in place with the same size, or
// left alone.
TEST_F(MappedFileTest, AFileChangedAfterItWasOpenedIsToldAndItsLostPagesReadAsZeros) {
    enum class Change { None, Shorten, Rewrite };
    for (const size_t size : {size_t{4096}, MappedFile::kReadWholeLimit * 4}) {
        for (const Change change : {Change::None, Change::Shorten, Change::Rewrite}) {
            const std::string content(size, 'x');
            std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
            // Puts the modification time far in the past before the file is opened. A rewrite of
            // the same size leaves the size as it was, and one made within the same clock tick
            // could leave the time as it was too; now a later write is sure to give a different
            // time.
            const struct timespec old[2] = {{1000, 0}, {1000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
            auto mapped = MappedFile::Open(path);
            ASSERT_TRUE(mapped.ok()) << mapped.error().message;
            if (change == Change::Shorten) {
                ASSERT_EQ(truncate(path.c_str(), 100), 0);
            } else if (change == Change::Rewrite) {
                // Opening with in as well as the implied out keeps the file from being truncated,
                // so the bytes are overwritten in place and the size never changes, even for a
                // moment.
                std::ofstream(path, std::ios::binary | std::ios::in) << std::string(size, 'y');
            }
            HostFile *file = (*mapped)->hostFile();
            // The last four bytes lie beyond the 100 that remain after shortening. For the large
            // size they are on a page the file no longer backs, so this read is the one that would
            // raise SIGBUS.
            ASSERT_EQ(file->seek64(file, HOST_FILE_SEEK_END, -4), 0);
            const std::string tail = Read(file, 4);
            const std::optional<Error> changed = (*mapped)->changedSinceOpened();
            EXPECT_EQ(changed.has_value(), change != Change::None) << size;
            if (changed) {
                EXPECT_EQ(changed->code, ErrorCode::ChangedWhileRead);
            }
            // Only a shortened, mapped file has its tail checked. What the tail holds after a
            // rewrite, or for a file read whole, is left open here.
            const bool mapsTheFile = size > MappedFile::kReadWholeLimit;
            if (change == Change::Shorten && mapsTheFile) {
                EXPECT_EQ(tail, std::string(4, '\0'));
            }
        }
    }
}

TEST_F(MappedFileTest, PathsThatAreNoRegularFileAreRefusedWithAReason) {
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char *> cases[] = {
        {path + ".missing", "no such file"},
        {std::filesystem::path(path).parent_path().string(), "is a directory, not a database file"},
        {fifo, "is not a regular file"},  // at once, not waiting for a writer
    };
    // Messages must match exactly, while for the code it is enough that it is not Unspecified.
    for (const auto &[where, message] : cases) {
        auto mapped = MappedFile::Open(where);
        ASSERT_FALSE(mapped.ok()) << where;
        EXPECT_EQ(mapped.error().message, message);
        EXPECT_NE(mapped.error().code, ErrorCode::Unspecified) << where;
    }
    // TearDown removes only path, so the test removes its own pipe; mkfifo fails on a name that
    // already exists.
    std::remove(fifo.c_str());
}

}  // namespace
}  // namespace zazid::host
