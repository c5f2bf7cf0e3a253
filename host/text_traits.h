// The traits of a text's bytes that a record batch hands on with it (see
// kTextAscii and kTextPlain in zazid/host/record_batch.h), found 16 bytes at
// a time: a vector of the bytes seen (ORed together) and a vector that marks
// every byte that is not plain. Texts are mostly a few dozen bytes, so short
// ones are loaded in two overlapping pieces instead of byte by byte; a byte
// looked at twice does no harm to an OR, and no byte outside the text is
// read (or, when copying, written).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "zazid/host/record_batch.h"

namespace zazid::host {

inline constexpr uint8_t kAllTextTraits = kTextAscii | kTextPlain;

// kTextAscii and kTextPlain, each where every byte of text has it.
uint8_t TextTraitsOf(std::string_view text);

// Copies the `count` bytes at `from` to `to` (which do not overlap) and
// gives their TextTraitsOf, in the one pass over them. Inline: it is the
// collector's copy of every text.
inline uint8_t CopyWithTraits(char *to, const char *from, size_t count);

namespace text_traits {

using Lanes = uint8_t __attribute__((vector_size(16)));
using Marks = int8_t __attribute__((vector_size(16)));  // what comparing Lanes gives
inline constexpr size_t kLaneCount = sizeof(Lanes);
inline constexpr size_t kHalf = kLaneCount / 2;
inline constexpr size_t kQuarter = kLaneCount / 4;

inline constexpr uint8_t kFirstPrintable = 0x20;
inline constexpr uint8_t kDelete = 0x7F;  // the byte after the last printable one
inline constexpr uint64_t kHighBits = 0x8080808080808080;
// Fills the lanes a short text leaves free: a plain ASCII byte.
inline constexpr uint8_t kFiller = 'a';

inline Lanes Load(const char *at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

inline void Store(char *at, Lanes lanes) { std::memcpy(at, &lanes, sizeof lanes); }

template <typename Word>
Word LoadWord(const char *at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

template <typename Word>
void StoreWord(char *at, Word word) {
    std::memcpy(at, &word, sizeof word);
}

// Made in registers, not stored in two halves and loaded whole, which
// would stall the load.
inline Lanes LanesOf(uint64_t low, uint64_t high) {
    using Words = uint64_t __attribute__((vector_size(16)));
    return std::bit_cast<Lanes>(Words{low, high});
}

// The first and the last Word of a text at least a Word long, which
// overlap or meet; with kCopy, written at `to` as well.
template <bool kCopy, typename Word>
std::pair<Word, Word> LoadEnds(const char *at, size_t count, char *to) {
    const auto first = LoadWord<Word>(at);
    const auto last = LoadWord<Word>(at + count - sizeof(Word));
    if constexpr (kCopy) {
        StoreWord(to, first);
        StoreWord(to + count - sizeof(Word), last);
    }
    return {first, last};
}

// The bytes of a text shorter than the lanes, the free lanes filled: its
// first and its last 8 or 4 bytes, which overlap or meet, or its first, middle
// and last byte, which are all of 1 to 3. With kCopy, the same pieces are
// written at `to`, which copies the text: each piece has a fixed width, so
// this costs no call and no loop.
template <bool kCopy>
Lanes LoadShort(const char *at, size_t count, char *to) {
    constexpr uint64_t kFillerWord = 0x0101010101010101 * kFiller;
    if (count >= kHalf) {
        const auto [first, last] = LoadEnds<kCopy, uint64_t>(at, count, to);
        return LanesOf(first, last);
    }
    if (count >= kQuarter) {
        const auto [first, last] = LoadEnds<kCopy, uint32_t>(at, count, to);
        return LanesOf(first | uint64_t{last} << 32, kFillerWord);
    }
    if (count == 0) return LanesOf(kFillerWord, kFillerWord);
    const char first = at[0];
    const char middle = at[count / 2];
    const char last = at[count - 1];
    if constexpr (kCopy) {
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
    const uint64_t bytes = uint64_t{static_cast<uint8_t>(first)} |
                           uint64_t{static_cast<uint8_t>(middle)} << 8 |
                           uint64_t{static_cast<uint8_t>(last)} << 16;
    return LanesOf((kFillerWord & ~uint64_t{0xFFFFFF}) | bytes, kFillerWord);
}

struct Scan {
    Lanes seen{};
    Marks notPlain{};

    void take(Lanes bytes) {
        seen |= bytes;
        // Taken as signed, the bytes from 0x80 up are below 0 and so below
        // the first printable one: one comparison finds both, and DEL is
        // the one byte left above the last printable one.
        const auto signedBytes = std::bit_cast<Marks>(bytes);
        notPlain |= (Marks{} + static_cast<int8_t>(kFirstPrintable) > signedBytes) | (bytes == kDelete) |
                    (bytes == '"') | (bytes == ',') | (bytes == '\\');
    }

    uint8_t traits() const {
        uint8_t found = 0;
        if (!AnyLaneHas(seen, kHighBits)) found |= kTextAscii;
        if (!AnyLaneHas(notPlain, ~uint64_t{0})) found |= kTextPlain;
        return found;
    }

    // Whether any lane of the vector has a bit of `bits` set.
    template <typename Vector>
    static bool AnyLaneHas(const Vector &vector, uint64_t bits) {
        uint64_t halves[2];
        std::memcpy(halves, &vector, sizeof halves);
        return ((halves[0] | halves[1]) & bits) != 0;
    }
};

}  // namespace text_traits

inline uint8_t CopyWithTraits(char *to, const char *from, size_t count) {
    using namespace text_traits;
    Scan scan;
    if (count < kLaneCount) {
        scan.take(LoadShort<true>(from, count, to));
        return scan.traits();
    }
    if (count <= 2 * kLaneCount) {
        // The first and the last vector, which overlap or meet.
        const Lanes first = Load(from);
        const Lanes last = Load(from + count - kLaneCount);
        Store(to, first);
        Store(to + count - kLaneCount, last);
        scan.take(first);
        scan.take(last);
        return scan.traits();
    }
    // The last vector overlaps the one before.
    for (size_t i = 0; i + kLaneCount < count; i += kLaneCount) {
        const Lanes lanes = Load(from + i);
        Store(to + i, lanes);
        scan.take(lanes);
    }
    const Lanes last = Load(from + count - kLaneCount);
    Store(to + count - kLaneCount, last);
    scan.take(last);
    return scan.traits();
}

}  // namespace zazid::host
