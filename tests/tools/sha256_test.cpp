/*
 * Checks the digest helper from both sides: known inputs must give their known digests, and a
 * library that cannot serve must come back as an error.
 */
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "conversion/sha256.h"

namespace zazid::rfxdump {
namespace {

// The span only borrows the bytes, so the text must outlive it, as the literals passed here do.
std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(Sha256Test, DigestsAreTheStandardOnesInLowerCaseHex) {
    ASSERT_TRUE(Sha256Available().ok());
    EXPECT_EQ(Sha256Hex(BytesOf("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(BytesOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A digest library that cannot be loaded, or lacks the routines, is named
// as the problem instead of giving empty digests.
TEST(Sha256Test, ALibraryThatCannotGiveDigestsIsAProblemInWords) {
    const host::Result<void> missing = DigestLibraryUsable("libzazid-none.so.0");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("cannot load libzazid-none.so.0"), std::string::npos)
        << missing.error().message;
    // The math library loads but has no digest routines, so this gets past loading and fails at
    // the lookup.
    const host::Result<void> wrong = DigestLibraryUsable("libm.so.6");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "libm.so.6 lacks the SHA-256 routines");
    // Both failures share one code; only their messages tell them apart.
    for (const host::Result<void> *failed : {&missing, &wrong}) {
        EXPECT_EQ(failed->error().code, host::ErrorCode::DigestsUnavailable);
    }
}

}  // namespace
}  // namespace zazid::rfxdump
