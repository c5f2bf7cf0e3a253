// The texts "00" to "99" in one table, so that numbers are written two
// digits at a time: half the divisions of one digit at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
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

// log10(2) as 1233 / 4096: a bit width times it is the digit count or one less.
inline constexpr uint32_t kLog10Of2Times4096 = 1233;
inline constexpr int kLog10Shift = 12;

// 10^0 to 10^19, every power of ten a uint64_t holds.
inline constexpr int kMostUnsignedDigits = 20;
inline constexpr std::array<uint64_t, kMostUnsignedDigits> kUnsignedPowersOfTen = [] {
    constexpr uint64_t kDecimalBase = 10;
    std::array<uint64_t, kMostUnsignedDigits> powers{};
    uint64_t power = 1;
    for (uint64_t &entry : powers) {
        entry = power;
        power *= kDecimalBase;
    }
    return powers;
}();

// The decimal digits of value (one for 0).
inline size_t DecimalDigitCount(uint64_t value) {
    const auto estimate =
        static_cast<size_t>(static_cast<uint32_t>(std::bit_width(value)) * kLog10Of2Times4096 >> kLog10Shift);
    return estimate + (value >= kUnsignedPowersOfTen[estimate] ? 1 : 0) + (value == 0 ? 1 : 0);
}

}  // namespace zazid::rfxdump
