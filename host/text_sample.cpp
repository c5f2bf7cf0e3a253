#include "zazid/host/code_page.h"

#include <cstring>

namespace zazid::host {
namespace {

constexpr unsigned kFirstHigh = 0x80;
constexpr size_t kPairTable = 128 * 128;

bool IsAsciiLetter(unsigned c) { return (c | 0x20U) >= 'a' && (c | 0x20U) <= 'z'; }
bool IsAsciiLower(unsigned c) { return c >= 'a' && c <= 'z'; }

// The length of the run of bytes below 0x80 that `text` starts with,
// looked at eight bytes at a time.
size_t AsciiRun(std::string_view text) {
    constexpr uint64_t kHighBits = 0x8080808080808080U;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < kFirstHigh) ++i;
    return i;
}

}  // namespace

void TextSample::add(std::string_view text) {
    ++texts_;
    // Most texts are ASCII throughout: their letters are all they tell.
    const size_t ascii = AsciiRun(text);
    for (size_t i = 0; i < ascii; ++i) {
        const unsigned letter = (static_cast<unsigned char>(text[i]) | 0x20U) - 'a';
        if (letter < asciiLetters_.size()) ++asciiLetters_[letter];
    }
    if (ascii == text.size()) return;
    unsigned previous = ascii > 0 ? static_cast<unsigned char>(text[ascii - 1]) : ' ';
    const size_t size = text.size();
    for (size_t i = ascii; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < kFirstHigh) {
            if (IsAsciiLetter(c)) ++asciiLetters_[(c | 0x20U) - 'a'];
            previous = c;
            continue;
        }
        const unsigned b = c - kFirstHigh;
        ++high_[b];
        ++highBytes_;
        const unsigned next = i + 1 < size ? static_cast<unsigned char>(text[i + 1]) : ' ';
        if (IsAsciiLetter(previous) || (next < kFirstHigh && IsAsciiLetter(next))) ++besideAsciiLetter_[b];
        if (IsAsciiLower(previous)) ++afterAsciiLower_[b];
        if (previous >= kFirstHigh) {
            if (pairCounts_.empty()) pairCounts_.assign(kPairTable, 0);
            ++pairCounts_[(previous - kFirstHigh) << 7 | b];
            pairsListed_ = false;
        }
        previous = c;
    }
}

const std::vector<std::pair<uint16_t, uint32_t>> &TextSample::highPairs() const {
    if (!pairsListed_) {
        pairs_.clear();
        for (size_t i = 0; i < pairCounts_.size(); ++i) {
            if (pairCounts_[i] != 0) pairs_.emplace_back(static_cast<uint16_t>(i), pairCounts_[i]);
        }
        pairsListed_ = true;
    }
    return pairs_;
}

}  // namespace zazid::host
