// The buffer the text writers write through: its pieces follow whatever the
// stream already holds, and a failed write is reported by finish().
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "conversion/output_buffer.h"
#include "tests/tools/stream_contents.h"

namespace zazid::rfxdump {
namespace {

TEST(OutputBufferTest, AFileGetsTheStreamsBytesThenTheBuffersInOrder) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("held by the stream\n", file);
    std::string lines;
    for (int i = 0; lines.size() < 200 * 1024; ++i) lines += "line " + std::to_string(i) + "\n";
    {
        OutputBuffer buffer(file);
        // Lines of every length, so that the pieces end inside one.
        for (size_t at = 0; at < lines.size(); at += 997) {
            buffer.append(std::string_view(lines).substr(at, 997));
            buffer.lineDone();
        }
        EXPECT_TRUE(buffer.finish().ok());
    }
    EXPECT_EQ(Contents(file), "held by the stream\n" + lines);
    std::fclose(file);
}

TEST(OutputBufferTest, AWriteThatFailsIsTheReasonFinishGives) {
    char name[] = "/tmp/output_buffer_test.XXXXXX";
    const int descriptor = mkstemp(name);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    std::FILE *readOnly = std::fopen(name, "r");  // a regular file that takes no write
    ASSERT_NE(readOnly, nullptr);
    {
        OutputBuffer buffer(readOnly);
        buffer.append(std::string(100 * 1024, 'x'));
        buffer.lineDone();
        const host::Result<void> finished = buffer.finish();
        ASSERT_FALSE(finished.ok());
        EXPECT_EQ(finished.error().code, host::ErrorCode::CannotWrite);
        EXPECT_EQ(finished.error().message, std::strerror(EBADF));
    }
    std::fclose(readOnly);
    std::remove(name);
}

}  // namespace
}  // namespace zazid::rfxdump
