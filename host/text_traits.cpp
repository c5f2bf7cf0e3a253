// One pass over a text, 16 bytes at a time: a vector of the bytes seen
// (ORed together) and a vector that marks every byte that is not plain.
// Texts are mostly a few dozen bytes, so short ones are loaded in two
// overlapping pieces instead of byte by byte; a byte looked at twice does no
// harm to an OR, and no byte outside the text is read.
#include "host/text_traits.h"

#include <cstring>

namespace zazid::host {
namespace {

using Lanes = uint8_t __attribute__((vector_size(16)));
using Marks = int8_t __attribute__((vector_size(16)));  // what comparing Lanes gives
constexpr size_t kLaneCount = sizeof(Lanes);
constexpr size_t kHalf = kLaneCount / 2;
constexpr size_t kQuarter = kLaneCount / 4;

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kLastPrintable = 0x7E;
constexpr uint64_t kHighBits = 0x8080808080808080;
// Fills the lanes a short text leaves free: a plain ASCII byte.
constexpr uint8_t kFiller = 'a';

Lanes Load(const char *at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// Puts `width` bytes from `from` into lanes, starting at lane `lane`.
void Place(Lanes &lanes, size_t lane, const char *from, size_t width) {
    std::memcpy(reinterpret_cast<char *>(&lanes) + lane, from, width);
}

// The bytes of a text shorter than the lanes, the free lanes filled.
Lanes LoadShort(const char *at, size_t count) {
    Lanes lanes = Lanes{} + kFiller;
    if (count >= kHalf) {
        Place(lanes, 0, at, kHalf);
        Place(lanes, kHalf, at + count - kHalf, kHalf);
    } else if (count >= kQuarter) {
        Place(lanes, 0, at, kQuarter);
        Place(lanes, kQuarter, at + count - kQuarter, kQuarter);
    } else {
        for (size_t i = 0; i < count; ++i) lanes[i] = static_cast<uint8_t>(at[i]);
    }
    return lanes;
}

struct Scan {
    Lanes seen{};
    Marks notPlain{};

    void take(Lanes bytes) {
        seen |= bytes;
        notPlain |= (bytes < kFirstPrintable) | (bytes > kLastPrintable) | (bytes == '"') |
                    (bytes == ',') | (bytes == '\\');
    }
};

// Whether any lane of the vector has a bit of `bits` set.
template <typename Vector>
bool AnyLaneHas(const Vector &vector, uint64_t bits) {
    uint64_t halves[2];
    std::memcpy(halves, &vector, sizeof halves);
    return ((halves[0] | halves[1]) & bits) != 0;
}

}  // namespace

uint8_t TextTraitsOf(std::string_view text) {
    const char *at = text.data();
    const size_t count = text.size();
    Scan scan;
    if (count < kLaneCount) {
        scan.take(LoadShort(at, count));
    } else {
        for (size_t i = 0; i + kLaneCount < count; i += kLaneCount) scan.take(Load(at + i));
        scan.take(Load(at + count - kLaneCount));
    }
    uint8_t traits = 0;
    if (!AnyLaneHas(scan.seen, kHighBits)) traits |= kTextAscii;
    if (!AnyLaneHas(scan.notPlain, ~uint64_t{0})) traits |= kTextPlain;
    return traits;
}

}  // namespace zazid::host
