/*
 * Tallies the bytes of sampled texts for code-page detection. add() counts ASCII bytes, high bytes
 * with their neighbours, and adjacent high pairs. The getters derive letter totals and a pair list
 * from these counts on demand, caching them until add() marks them outdated.
 */
#include "zazid/host/code_page.h"

namespace zazid::host {
namespace {

constexpr unsigned kFirstHigh = 0x80;
constexpr size_t kPairTable = 128 * 128;

// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61.
bool IsAsciiLetter(unsigned c) { return (c | 0x20U) >= 'a' && (c | 0x20U) <= 'z'; }
bool IsAsciiLower(unsigned c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void TextSample::add(std::string_view text) {
    ++texts_;
    lettersStale_ = true;
    const size_t size = text.size();
    size_t i = 0;
    // Most texts are ASCII throughout: each byte is only counted.
    for (; i < size && static_cast<unsigned char>(text[i]) < kFirstHigh; ++i) {
        ++asciiBytes_[static_cast<unsigned char>(text[i])];
    }
    if (i == size) return;
    // A space stands in at either end of a text, so no pair or letter neighbour spans two add()
    // calls.
    unsigned previous = i > 0 ? static_cast<unsigned char>(text[i - 1]) : ' ';
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < kFirstHigh) {
            ++asciiBytes_[c];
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
            // The table is allocated at the first pair, so samples without one never pay for it.
            if (pairCounts_.empty()) pairCounts_.assign(kPairTable, 0);
            // The first byte's low seven bits go above the second's: 0xC3 0xA9 gives 67 * 128 + 41
            // = 8617.
            ++pairCounts_[(previous - kFirstHigh) << 7 | b];
            pairsListed_ = false;
        }
        previous = c;
    }
}

const std::array<uint32_t, 26> &TextSample::asciiLetters() const {
    if (lettersStale_) {
        for (size_t x = 0; x < asciiLetters_.size(); ++x) {
            asciiLetters_[x] = asciiBytes_['a' + x] + asciiBytes_['A' + x];
        }
        lettersStale_ = false;
    }
    return asciiLetters_;
}

const std::vector<std::pair<uint16_t, uint32_t>> &TextSample::highPairs() const {
    if (!pairsListed_) {
        pairs_.clear();
        for (size_t i = 0; i < pairCounts_.size(); ++i) {
            // Indexes stay below 16384, so they fit 16 bits, and the list comes out in ascending
            // order.
            if (pairCounts_[i] != 0) pairs_.emplace_back(static_cast<uint16_t>(i), pairCounts_[i]);
        }
        pairsListed_ = true;
    }
    return pairs_;
}

}  // namespace zazid::host
