// A file of the six bytes "abcdef" on disk, made for each test, and the
// positioning contract every HostFile over it must keep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "zazid/host_file.h"

namespace zazid::host {

class SixByteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = ::testing::TempDir() + "host_file_test_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ofstream out(path, std::ios::binary);
        out << kContent;
    }
    void TearDown() override { std::remove(path.c_str()); }

    // What one read of count bytes delivers.
    static std::string Read(HostFile *file, uint32_t count) {
        std::string buffer(count, '\0');
        uint32_t got = 0xDEAD;
        EXPECT_EQ(file->read(file, buffer.data(), count, &got), 0);
        buffer.resize(got);
        return buffer;
    }

    // Reads, tells and seeks through both positioning widths, from the start
    // of the file: a read moves the position, a seek from the end lands there
    // and a read past the end delivers what is left, then nothing.
    static void ExpectReadsAndPositionsInBothWidths(HostFile *file) {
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
    }

    static constexpr std::string_view kContent = "abcdef";
    static constexpr int kSize = static_cast<int>(kContent.size());
    std::string path;
};

}  // namespace zazid::host
