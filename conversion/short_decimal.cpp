// A decimal m / 10^k reads back as the double nearest to it, which is what
// dividing the exact doubles m and 10^k gives. So the first k for which the
// nearest integer m to number * 10^k passes that test names the fewest
// decimals that read back. While number * 10^k stays below 2^50, the gap
// between neighbouring doubles times 10^k stays below a quarter, so at most
// one integer can read back at each k and rounding the product finds it;
// beyond that the number is left to std::to_chars.
//
// A number that needs more decimals than the first few tried is checked
// once at the last k whose product stays below 2^50: if m / 10^k reads back
// at some smaller k, then m x 10^(K-k) / 10^K, the same value, reads back
// at K too. So when nothing reads back at K, no k does, and the number goes
// to std::to_chars without the steps between (numbers of 16 or 17 digits).
//
// The same argument orders the first tries: k = 2, then k = 5. When m
// reads back at such a k, the fewest decimals are m's without its trailing
// zeros (an m' reading back at a smaller k would make m' x 10^(k-k') the one
// integer that reads back at k); when nothing does, no smaller k serves and
// the tries go on above it. Most numbers of a database (amounts of money,
// rates) are found in one try or two.
#include "conversion/short_decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "conversion/digit_pairs.h"

namespace zazid::rfxdump {
namespace {

constexpr int kMostDecimals = 15;
constexpr double kPowersOfTen[kMostDecimals + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Below this a product's own rounding error and the gap between doubles
// scaled by 10^k are both far below a half.
constexpr double kLargestExactProduct = 0x1p50;
constexpr double kHalf = 0.5;
// An integer that reads back lies within this share of the product from it
// (a gap between doubles and the product's own rounding, with room to
// spare); the cheap test spares a division at most k.
constexpr double kNearIntegerShare = 0x1p-50;
constexpr uint32_t kDecimalBase = 10;

// The decimals tried first, in this order, and those tried before the
// check at the last k.
constexpr std::array<int, 2> kFirstTries = {2, 5};
constexpr int kDecimalsBeforeShortcut = 6;
// A double's biased binary exponent, and the bits of the products kept exact.
constexpr int kExponentShift = 52;
constexpr int kExponentBias = 1023;
constexpr int kProductBits = 50;

// Writes m / 10^decimals in fixed notation from its last character
// backwards, two digits at a time, and returns the length.
size_t WriteFixed(uint64_t m, int decimals, bool negative, char *text) {
    const size_t digits = DecimalDigitCount(m);
    const auto fraction = static_cast<size_t>(decimals);
    const size_t integerDigits = digits > fraction ? digits - fraction : 1;
    const size_t length = (negative ? 1 : 0) + integerDigits + (fraction > 0 ? 1 + fraction : 0);
    char *at = text + length;
    size_t fractionLeft = fraction;
    for (; fractionLeft >= 2; fractionLeft -= 2) {
        at -= 2;
        WriteDigitPair(at, static_cast<uint32_t>(m % kPairBase));
        m /= kPairBase;
    }
    if (fractionLeft == 1) {
        *--at = static_cast<char>('0' + m % kDecimalBase);
        m /= kDecimalBase;
    }
    if (fraction > 0) *--at = '.';
    while (m >= kPairBase) {
        at -= 2;
        WriteDigitPair(at, static_cast<uint32_t>(m % kPairBase));
        m /= kPairBase;
    }
    if (m >= kDecimalBase) {
        at -= 2;
        WriteDigitPair(at, static_cast<uint32_t>(m));
    } else {
        *--at = static_cast<char>('0' + m);
    }
    if (negative) *--at = '-';
    return length;
}

// What one k gives: the product reached 2^50 (no larger k can serve), no
// integer m reads back, or the m that does.
struct Attempt {
    enum Outcome : uint8_t { kBeyond, kNone, kFound } outcome;
    uint64_t m;
};

[[gnu::always_inline]] inline Attempt TryDecimals(double magnitude, int decimals) {
    const double power = kPowersOfTen[decimals];
    const double product = magnitude * power;
    if (product >= kLargestExactProduct) return {Attempt::kBeyond, 0};
    // Signed conversions are the cheap ones; the product is far inside int64_t.
    const auto m = static_cast<uint64_t>(static_cast<int64_t>(product + kHalf));
    const auto nearest = static_cast<double>(static_cast<int64_t>(m));
    if (m == 0 || std::fabs(product - nearest) > product * kNearIntegerShare) return {Attempt::kNone, 0};
    if (nearest / power != magnitude) return {Attempt::kNone, 0};
    return {Attempt::kFound, m};
}

// The last k whose product stays below 2^50, from the binary exponent;
// -1 when the estimate misses it (then the steps are all taken).
int LastExactDecimals(double magnitude) {
    const int exponent = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> kExponentShift) - kExponentBias;
    // magnitude < 2^(exponent + 1), so magnitude x 10^k < 2^50 for k up to this.
    const int bitsLeft = kProductBits - 1 - exponent;
    if (bitsLeft < 0) return -1;
    const int estimate =
        std::min(kMostDecimals, bitsLeft * static_cast<int>(kLog10Of2Times4096) >> kLog10Shift);
    const bool lastBelow = magnitude * kPowersOfTen[estimate] < kLargestExactProduct;
    const bool nextAtOrAbove = estimate == kMostDecimals ||
                               magnitude * kPowersOfTen[estimate + 1] >= kLargestExactProduct;
    return lastBelow && nextAtOrAbove ? estimate : -1;
}

}  // namespace

size_t ShortDecimal(double number, char *text) {
    if (!std::isfinite(number) || number == 0) return 0;
    const double magnitude = std::fabs(number);
    int from = 0;  // no k below this serves
    for (const int tried : kFirstTries) {
        const Attempt attempt = TryDecimals(magnitude, tried);
        // Beyond 2^50 here, a smaller k may still serve.
        if (attempt.outcome == Attempt::kBeyond) break;
        if (attempt.outcome == Attempt::kFound) {
            uint64_t m = attempt.m;
            int decimals = tried;
            for (; decimals > from && m % kDecimalBase == 0; --decimals) m /= kDecimalBase;
            return WriteFixed(m, decimals, number < 0, text);
        }
        from = tried + 1;
    }
    for (int decimals = from; decimals <= kMostDecimals; ++decimals) {
        if (decimals == kDecimalsBeforeShortcut) [[unlikely]] {
            const int last = LastExactDecimals(magnitude);
            if (last >= decimals && TryDecimals(magnitude, last).outcome != Attempt::kFound) return 0;
        }
        const Attempt attempt = TryDecimals(magnitude, decimals);
        if (attempt.outcome == Attempt::kBeyond) return 0;
        if (attempt.outcome == Attempt::kFound) return WriteFixed(attempt.m, decimals, number < 0, text);
    }
    return 0;
}

}  // namespace zazid::rfxdump
