// The copy of a short prefix without a branch on its length: exactly the
// first count bytes change, for every count it takes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "input/prefix_copy.h"

namespace zazid {
namespace {

TEST(PrefixCopy, CopiesTheFirstCountBytesAndKeepsTheRest) {
    constexpr uint8_t kKept = 0xEE;
    std::array<uint8_t, kPrefixCopySpan> from{};
    // Bytes with the high bit set too, which a signed compare must not mix
    // up with the count.
    for (int i = 0; i < kPrefixCopySpan; ++i) from[static_cast<size_t>(i)] = static_cast<uint8_t>(0x81 + i);
    for (int count = 0; count <= kPrefixCopySpan; ++count) {
        std::array<uint8_t, kPrefixCopySpan> to{};
        to.fill(kKept);
        CopyPrefix(to.data(), from.data(), count);
        for (int i = 0; i < kPrefixCopySpan; ++i) {
            const uint8_t expected = i < count ? from[static_cast<size_t>(i)] : kKept;
            ASSERT_EQ(to[static_cast<size_t>(i)], expected) << "count " << count << ", byte " << i;
        }
    }
}

}  // namespace
}  // namespace zazid
