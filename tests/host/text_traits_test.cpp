// The traits of a text's bytes, found 16 bytes at a time with overlapping
// loads for short texts: every length up to three vectors, with one byte of
// each kind at every position, against the traits taken byte by byte; and
// the copy that finds them as it copies, which writes exactly the text.
#include "host/text_traits.h"

#include <gtest/gtest.h>

#include <string>

namespace zazid::host {
namespace {

uint8_t TraitsByteByByte(const std::string &text) {
    uint8_t traits = kTextAscii | kTextPlain;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) traits &= static_cast<uint8_t>(~kTextAscii);
        if (byte < 0x20 || byte > 0x7E || c == '"' || c == ',' || c == '\\') {
            traits &= static_cast<uint8_t>(~kTextPlain);
        }
    }
    return traits;
}

TEST(TextTraits, EveryByteOfEveryLengthCounts) {
    const unsigned char odd[] = {0x00, 0x1F, 0x20, '"', ',', '\\', 0x7E, 0x7F, 0x80, 0xC3, 0xFF};
    EXPECT_EQ(TextTraitsOf(""), kTextAscii | kTextPlain);
    for (size_t length = 1; length <= 48; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const unsigned char byte : odd) {
                std::string text(length, 'x');
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(TextTraitsOf(text), TraitsByteByByte(text))
                    << "byte " << int{byte} << " at " << at << " of " << length;
                std::string copy(length, '\0');
                ASSERT_EQ(CopyWithTraits(copy.data(), text.data(), length), TraitsByteByByte(text))
                    << "byte " << int{byte} << " at " << at << " of " << length;
                ASSERT_EQ(copy, text);
            }
        }
    }
}

// The bytes just outside the text are not looked at.
TEST(TextTraits, BytesAroundTheTextDoNotCount) {
    const std::string around = "\"\xFF" + std::string(40, 'p') + ",\x01";
    for (size_t length = 0; length <= 40; ++length) {
        EXPECT_EQ(TextTraitsOf(std::string_view(around).substr(2, length)), kTextAscii | kTextPlain)
            << length;
        std::string to(length + 4, '~');
        EXPECT_EQ(CopyWithTraits(to.data() + 2, around.data() + 2, length), kTextAscii | kTextPlain)
            << length;
        EXPECT_EQ(to, "~~" + around.substr(2, length) + "~~") << "nothing around the copy is written";
    }
}

}  // namespace
}  // namespace zazid::host
