// Whether a text holds one of a few bytes, eight bytes at a time: each word
// is compared with every byte sought at once (a byte of the word XOR the
// byte sought is zero where they match), instead of one lookup per byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "conversion/character_set.h"

namespace zazid::rfxdump {

template <char... kBytes>
class ByteScan {
public:
    static bool anyIn(std::string_view text) {
        // A text shorter than a word is looked up byte by byte.
        if (text.size() < kWordBytes) return kSet.anyIn(text);
        uint64_t found = 0;
        size_t at = 0;
        for (; at + kWordBytes <= text.size(); at += kWordBytes) found |= matches(Word(text.data() + at));
        // The last word overlaps the one before: bytes looked at twice do no harm.
        if (at < text.size()) found |= matches(Word(text.data() + text.size() - kWordBytes));
        return found != 0;
    }

private:
    static constexpr size_t kWordBytes = sizeof(uint64_t);
    static constexpr uint64_t kLowBits = 0x0101010101010101;
    static constexpr uint64_t kHighBits = 0x8080808080808080;

    static constexpr char kMembers[] = {kBytes...};
    static constexpr CharacterSet kSet{std::string_view(kMembers, sizeof kMembers)};

    static uint64_t Word(const char *at) {
        uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    }

    // Not zero exactly when the word has a zero byte.
    static uint64_t ZeroBytes(uint64_t word) { return (word - kLowBits) & ~word & kHighBits; }

    static uint64_t matches(uint64_t word) {
        return (ZeroBytes(word ^ (kLowBits * static_cast<unsigned char>(kBytes))) | ...);
    }
};

}  // namespace zazid::rfxdump
