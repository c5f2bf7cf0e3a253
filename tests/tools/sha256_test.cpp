#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "conversion/sha256.h"

namespace zazid::rfxdump {
namespace {

std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(Sha256Test, DigestsAreTheStandardOnesInLowerCaseHex) {
    ASSERT_EQ(Sha256Unavailable(), std::nullopt);
    EXPECT_EQ(Sha256Hex(BytesOf("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(BytesOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A digest library that cannot be loaded, or lacks the routines, is named
// as the problem instead of giving empty digests.
TEST(Sha256Test, ALibraryThatCannotGiveDigestsIsAProblemInWords) {
    const std::optional<std::string> missing = DigestLibraryProblem("libzazid-none.so.0");
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(missing->find("cannot load libzazid-none.so.0"), std::string::npos) << *missing;
    const std::optional<std::string> wrong = DigestLibraryProblem("libm.so.6");
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(*wrong, "libm.so.6 lacks the SHA-256 routines");
}

}  // namespace
}  // namespace zazid::rfxdump
