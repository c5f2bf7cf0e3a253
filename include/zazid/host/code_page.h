// Finds the code page a database's texts were written in. The file does not
// say, and every candidate turns any byte into some character, so the
// choice is made from how the texts read in each candidate: whether the
// bytes from 0x80 on become letters of one script, inside words, with
// sensible case, and letters that the languages of that script use often.
//
//   TextSample sample;
//   for (std::string_view text : texts) sample.add(text);
//   CodePageChoice choice = ChooseCodePage(sample, CandidateCodePages());
//
// Candidates that read this database's bytes as the same characters are one
// answer (CP437 and CP850 agree on most Western texts): either is right.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zazid/host/export.h"
#include "zazid/host/result.h"

namespace zazid::host {

// The encoding name that asks for the code page to be found from the texts.
inline constexpr const char *kAutoEncoding = "auto";

// What a database's texts hold that tells code pages apart: how often each
// byte from 0x80 on occurs, and beside what.
class ZAZID_HOST_API TextSample {
public:
    void add(std::string_view text);

    // Bytes from 0x80 on in the texts added; none means pure ASCII.
    uint64_t highBytes() const { return highBytes_; }
    uint64_t texts() const { return texts_; }

    // For the scoring: index b stands for byte 0x80 + b.
    const std::array<uint32_t, 128> &high() const { return high_; }
    const std::array<uint32_t, 128> &besideAsciiLetter() const { return besideAsciiLetter_; }
    const std::array<uint32_t, 128> &afterAsciiLower() const { return afterAsciiLower_; }
    // How often each ASCII letter occurs, either case, a to z.
    const std::array<uint32_t, 26> &asciiLetters() const;
    // Two bytes from 0x80 on in a row: (first << 7 | second) and how often.
    const std::vector<std::pair<uint16_t, uint32_t>> &highPairs() const;

private:
    std::array<uint32_t, 128> high_{};
    std::array<uint32_t, 128> besideAsciiLetter_{};
    std::array<uint32_t, 128> afterAsciiLower_{};
    std::array<uint32_t, 128> asciiBytes_{};  // how often each byte below 0x80 occurs
    mutable std::array<uint32_t, 26> asciiLetters_{};  // from asciiBytes_, when not lettersStale_
    mutable bool lettersStale_ = false;
    mutable std::vector<uint32_t> pairCounts_;  // 128 x 128, made at the first pair
    mutable std::vector<std::pair<uint16_t, uint32_t>> pairs_;
    mutable bool pairsListed_ = false;
    uint64_t highBytes_ = 0;
    uint64_t texts_ = 0;
};

struct CodePageScore {
    std::string name;
    // How well the texts read in it: the mean log-likelihood of a byte from
    // 0x80 on (0 for pure ASCII); higher is better.
    double score = 0;
};

struct CodePageChoice {
    std::string encoding;     // the code page the texts are read in
    std::string description;  // e.g. "Central European DOS"
    // Whether the choice stands: the texts are pure ASCII, or no candidate
    // that reads them otherwise comes close. Always true for a code page
    // given by name.
    bool certain = true;
    bool detected = false;  // found from the texts rather than given by name
    uint64_t highBytes = 0;  // bytes from 0x80 on in the texts looked at
    // The candidates looked at, best first.
    std::vector<CodePageScore> candidates;
    // The other candidates that read the texts looked at exactly as
    // `encoding` does.
    std::vector<std::string> equivalents;
    // The candidate that reads them otherwise and comes closest (by `lead`),
    // or empty.
    std::string runnerUp;
    // How far the chosen code page is ahead of the closest candidate that
    // reads the texts otherwise, byte by byte, in natural-log units (each
    // byte value counted at most three times); certain from 8 on. Infinite
    // when no candidate reads them otherwise.
    double lead = 0;
    // For a code page given by name: the candidate detection would be
    // certain of, where it reads the texts otherwise, or empty.
    std::string better;
};

// The closed set of code pages the detection chooses among, in the order in
// which a tie is settled (CP437, the DOS default, first).
ZAZID_HOST_API const std::vector<std::string> &CandidateCodePages();
// "Central European DOS" for CP852, and so on; empty for other names.
ZAZID_HOST_API std::string CodePageDescription(std::string_view name);

// Whether `encoding` asks for detection: "auto", or a list of candidates
// separated by commas ("CP850,CP852,CP1250").
ZAZID_HOST_API bool AsksForDetection(std::string_view encoding);
// The candidates such a request names, in the canonical spelling; an error
// names a name that is no candidate.
ZAZID_HOST_API Result<std::vector<std::string>> DetectionCandidates(std::string_view encoding);

// Chooses among `among` (candidate names) the code page the sample reads best in.
ZAZID_HOST_API CodePageChoice ChooseCodePage(const TextSample &sample,
                                             std::span<const std::string> among);
// The choice for a code page given by name: the sample scored in every
// candidate, and `better` set when detection would be certain of another
// that reads it otherwise.
ZAZID_HOST_API CodePageChoice CheckCodePage(const TextSample &sample, const std::string &named);

}  // namespace zazid::host
