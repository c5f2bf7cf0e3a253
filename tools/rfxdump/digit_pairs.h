// The texts "00" to "99" in one table, so that numbers are written two
// digits at a time: half the divisions of one digit at a time.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace zazid::rfxdump {

inline constexpr uint32_t kPairBase = 100;

inline constexpr std::array<char, 2 * kPairBase> kDigitPairs = [] {
    constexpr uint32_t kDecimalBase = 10;
    std::array<char, 2 * kPairBase> pairs{};
    for (uint32_t i = 0; i < kPairBase; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / kDecimalBase);
        pairs[2 * i + 1] = static_cast<char>('0' + i % kDecimalBase);
    }
    return pairs;
}();

// Writes the two digits of value (below 100) at `at` and returns the end.
inline char *WriteDigitPair(char *at, uint32_t value) {
    std::memcpy(at, &kDigitPairs[2 * value], 2);
    return at + 2;
}

}  // namespace zazid::rfxdump
