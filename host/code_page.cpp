#include "zazid/host/code_page.h"

#include <strings.h>

#include <algorithm>
#include <limits>

#include "host/code_page_tables.h"

namespace zazid::host {
namespace {

// The weights of the scoring are in natural-log units (nats) per byte; they
// and the thresholds were set with bench/code_pages.py (docs/code-pages.md).
// How much the ASCII letters count: they tell languages apart, but names
// and short texts make that a weak guide.
constexpr double kAsciiWeight = 0.5;
// A byte the code page does not define, or a control character: no text
// holds one.
constexpr double kUndefined = -25.0;
// Box drawing, maths and the like; and the signs texts do hold.
constexpr double kSymbol = -11.0;
constexpr double kSign = -6.0;
// A sign or symbol right beside a letter of a word.
constexpr double kSymbolInWord = -8.0;
// A letter of another script than Latin right beside an ASCII letter.
constexpr double kScriptMixed = -7.0;
// A capital right after a small letter.
constexpr double kCapitalAfterSmall = -9.0;

// The lead (CountedLead) over every candidate that reads the texts
// otherwise from which a choice is certain.
constexpr double kCertainLead = 10.0;
// What one byte read as letters of one script by both adds to a lead at
// most, either way: that one letter suits the language better than another
// is weak evidence (a foreign name's "Å" read as an Italian "Â").
constexpr double kLetterLead = 6.0;
// What the ASCII letters add to a lead at most, either way.
constexpr double kAsciiLead = 20.0;
// Occurrences of one byte that count towards a lead.
constexpr uint32_t kCountedOccurrences = 3;

bool IsLetter(ByteKind kind) {
    return kind == ByteKind::Lower || kind == ByteKind::Upper || kind == ByteKind::Caseless;
}

// A language's weight of a byte from 0x80 on that a code page reads as
// `letter`: 0 for a byte that is no letter, whose cost ShapeScore gives.
double LetterWeight(const LanguageLetters &language, uint16_t letter) {
    if (letter == kNoLetter) return 0.0;
    return language.weights[letter] * kWeightUnit;
}

// Language `language`'s weight of byte 0x80 + b as code page `page` reads it.
double HighWeight(size_t page, size_t language, size_t b) {
    return LetterWeight(Languages()[language], CodePageTables()[page].bytes[b].letter);
}

constexpr size_t kAsciiLetters = 26;
// For each ASCII letter, what one occurrence of it adds to each language's
// score, by language.
using AsciiLetterWeights = std::array<std::vector<double>, kAsciiLetters>;

// Made once, as every sample is scored with them.
const AsciiLetterWeights &AsciiWeights() {
    static const AsciiLetterWeights weights = [] {
        AsciiLetterWeights made;
        for (size_t x = 0; x < kAsciiLetters; ++x) {
            for (const LanguageLetters &language : Languages()) {
                made[x].push_back(kAsciiWeight * (language.weights[x] * kWeightUnit));
            }
        }
        return made;
    }();
    return weights;
}

// What a byte costs whatever the language: signs, symbols and bytes that
// are no character, and letters out of place beside ASCII letters.
double ShapeScore(const HighByte &entry, uint32_t count, uint32_t besideAscii, uint32_t afterLower) {
    double score = 0;
    switch (entry.kind) {
    case ByteKind::Undefined:
    case ByteKind::Control: return kUndefined * count;
    case ByteKind::Symbol: score = kSymbol * count + kSymbolInWord * besideAscii; break;
    case ByteKind::Sign: score = kSign * count + kSymbolInWord * besideAscii; break;
    case ByteKind::Upper: score = kCapitalAfterSmall * afterLower; break;
    case ByteKind::Lower:
    case ByteKind::Caseless: break;
    }
    if (IsLetter(entry.kind) && entry.script != Script::Latin) score += kScriptMixed * besideAscii;
    return score;
}

// What capitals right after small letters cost in code page `table`; each
// pair of bytes counts at most `most` times.
double PairScore(const TextSample &sample, const CodePageTable &table, uint32_t most) {
    double score = 0;
    for (const auto &[pair, count] : sample.highPairs()) {
        const HighByte &first = table.bytes[pair >> 7];
        const HighByte &second = table.bytes[pair & 0x7F];
        if (first.kind == ByteKind::Lower && second.kind == ByteKind::Upper) {
            score += kCapitalAfterSmall * std::min(count, most);
        }
    }
    return score;
}

// What the occurrences of byte 0x80 + b add in code page `page` read as
// language `language`.
double ByteScore(const TextSample &sample, size_t page, size_t language, uint8_t b) {
    const uint32_t count = sample.high()[b];
    return HighWeight(page, language, b) * count +
           ShapeScore(CodePageTables()[page].bytes[b], count, sample.besideAsciiLetter()[b],
                      sample.afterAsciiLower()[b]);
}

bool LettersOfOneScript(const HighByte &a, const HighByte &b) {
    return IsLetter(a.kind) && IsLetter(b.kind) && a.script == b.script;
}

struct Scored {
    size_t page;
    size_t language;  // the language the texts read best as in it
    double total;     // their log-likelihood
    double asciiScore = 0;  // the part of it that the ASCII letters give
};

// The sample's log-likelihood in code page `page`: the best language's
// letters plus the shape of the bytes.
Scored ScorePage(const TextSample &sample, size_t page, std::span<const uint8_t> present,
                 std::span<const double> asciiScores) {
    const CodePageTable &table = CodePageTables()[page];
    double shape = table.logPrior + PairScore(sample, table, std::numeric_limits<uint32_t>::max());
    for (const uint8_t b : present) {
        shape += ShapeScore(table.bytes[b], sample.high()[b], sample.besideAsciiLetter()[b],
                            sample.afterAsciiLower()[b]);
    }
    Scored best{page, 0, -std::numeric_limits<double>::infinity()};
    const auto languages = Languages();
    for (size_t l = 0; l < languages.size(); ++l) {
        double letters = asciiScores[l];
        for (const uint8_t b : present) {
            letters += LetterWeight(languages[l], table.bytes[b].letter) * sample.high()[b];
        }
        if (letters + shape > best.total) best = {page, l, letters + shape, asciiScores[l]};
    }
    return best;
}

// The leader's lead over another candidate with each byte, and each pair of
// bytes, counted at most kCountedOccurrences times: the many occurrences of
// one byte ask one question (is 0x84 "ä" or "â"?) many times, and say less
// than as many different bytes would. Where the two read the texts as
// different languages, what the ASCII letters say for each language counts
// too, up to kAsciiLead: without it a French "ï" read as a Hungarian "ő"
// would be a Hungarian text on the strength of that one letter.
double CountedLead(const TextSample &sample, const Scored &leader, const Scored &other,
                   std::span<const uint8_t> present) {
    const auto tables = CodePageTables();
    double lead = 0;
    for (const uint8_t b : present) {
        const uint32_t count = sample.high()[b];
        const double counted = static_cast<double>(std::min(count, kCountedOccurrences)) / count;
        double byteLead = counted * (ByteScore(sample, leader.page, leader.language, b) -
                                     ByteScore(sample, other.page, other.language, b));
        if (LettersOfOneScript(tables[leader.page].bytes[b], tables[other.page].bytes[b])) {
            byteLead = std::clamp(byteLead, -kLetterLead, kLetterLead);
        }
        lead += byteLead;
    }
    lead += std::clamp(leader.asciiScore - other.asciiScore, -kAsciiLead, kAsciiLead);
    lead += (tables[leader.page].logPrior - tables[other.page].logPrior);
    lead += PairScore(sample, tables[leader.page], kCountedOccurrences) -
            PairScore(sample, tables[other.page], kCountedOccurrences);
    return lead;
}

// Whether two code pages read every byte the sample holds alike.
bool ReadAlike(size_t a, size_t b, std::span<const uint8_t> present) {
    const auto tables = CodePageTables();
    for (const uint8_t byte : present) {
        const HighByte &x = tables[a].bytes[byte];
        const HighByte &y = tables[b].bytes[byte];
        if (x.character != y.character || x.kind != y.kind) return false;
    }
    return true;
}

// The candidates' names are ASCII: a name that holds any other byte is none of them.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    constexpr unsigned kCaseBit = 0x20;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        const unsigned lower = x | kCaseBit;
        if (lower != (y | kCaseBit) || lower < 'a' || lower > 'z') return false;
    }
    return true;
}

// The index of the candidate called `name`, or the number of candidates;
// the search starts at `first` (lists usually name them in order).
size_t PageIndex(std::string_view name, size_t first = 0) {
    const auto tables = CodePageTables();
    for (size_t n = 0; n < tables.size(); ++n) {
        const size_t i = (first + n) % tables.size();
        if (EqualIgnoringAsciiCase(name, tables[i].name)) return i;
    }
    return tables.size();
}

// What the ASCII letters say of each language of the Latin script. In a
// language of another script they are words of some Latin-script language
// (names, codes, English), and count as the one they suit best: ASCII
// beside Russian texts must not make the Russian letters foreign.
std::vector<double> AsciiScores(const TextSample &sample) {
    const auto languages = Languages();
    const AsciiLetterWeights &weights = AsciiWeights();
    std::vector<double> asciiScores(languages.size(), 0.0);
    for (size_t x = 0; x < kAsciiLetters; ++x) {
        const double count = sample.asciiLetters()[x];
        for (size_t l = 0; l < languages.size(); ++l) asciiScores[l] += weights[x][l] * count;
    }
    double bestLatin = -std::numeric_limits<double>::infinity();
    for (size_t l = 0; l < languages.size(); ++l) {
        if (languages[l].script == Script::Latin) bestLatin = std::max(bestLatin, asciiScores[l]);
    }
    for (size_t l = 0; l < languages.size(); ++l) {
        if (languages[l].script != Script::Latin) asciiScores[l] = bestLatin;
    }
    return asciiScores;
}

// The candidates `pages` scored and ranked, best first; ties keep the
// candidates' order.
std::vector<Scored> Rank(const TextSample &sample, std::span<const size_t> pages,
                         std::span<const uint8_t> present) {
    std::vector<Scored> ranked;
    ranked.reserve(pages.size());
    if (present.empty()) {
        // Texts of ASCII alone: every candidate scores the best language's
        // ASCII letters plus its prior. The letters' score stays below 2^45
        // in size (26 counts below 2^32, weights below 164), where doubles
        // lie at most 2^-7 apart, far closer than the priors' steps: the
        // sums keep the priors' order, so the priors alone rank them.
        for (const size_t page : pages) ranked.push_back({page, 0, CodePageTables()[page].logPrior});
    } else {
        const std::vector<double> asciiScores = AsciiScores(sample);
        for (const size_t page : pages) ranked.push_back(ScorePage(sample, page, present, asciiScores));
    }
    // Best first, a stable insertion sort (there are few): equal totals
    // keep the candidates' order.
    for (size_t i = 1; i < ranked.size(); ++i) {
        for (size_t j = i; j > 0 && ranked[j].total > ranked[j - 1].total; --j) std::swap(ranked[j], ranked[j - 1]);
    }
    return ranked;
}

std::vector<uint8_t> PresentBytes(const TextSample &sample) {
    std::vector<uint8_t> present;
    for (size_t b = 0; b < kHighBytes; ++b) {
        if (sample.high()[b] != 0) present.push_back(static_cast<uint8_t>(b));
    }
    return present;
}

// The choice among `pages`, in candidate order: the leader, the candidates
// that read the sample as it does, and the best one that reads it otherwise.
CodePageChoice Choose(const TextSample &sample, std::vector<size_t> pages) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    const auto tables = CodePageTables();
    const std::vector<uint8_t> present = PresentBytes(sample);
    const std::vector<Scored> ranked = Rank(sample, pages, present);
    CodePageChoice choice;
    choice.detected = true;
    choice.highBytes = sample.highBytes();
    const bool ascii = sample.highBytes() == 0;
    choice.candidates.reserve(ranked.size());
    choice.equivalents.reserve(ranked.size());
    for (const Scored &scored : ranked) {
        const double score = ascii ? 0.0 : scored.total / static_cast<double>(sample.highBytes());
        choice.candidates.push_back({tables[scored.page].name, score});
    }
    // Equal texts score equally; of those, the earliest candidate leads.
    const size_t leader = ranked.front().page;
    choice.encoding = tables[leader].name;
    choice.description = tables[leader].description;
    const Scored *runnerUp = nullptr;
    // Certain when the leader is clearly ahead of every candidate that
    // reads the texts otherwise, each compared byte by byte.
    double leastLead = std::numeric_limits<double>::infinity();
    for (const Scored &scored : ranked) {
        if (scored.page == leader) continue;
        if (ReadAlike(leader, scored.page, present)) {
            choice.equivalents.emplace_back(tables[scored.page].name);
            continue;
        }
        const double lead = CountedLead(sample, ranked.front(), scored, present);
        if (runnerUp == nullptr || lead < leastLead) {
            runnerUp = &scored;
            leastLead = lead;
        }
    }
    if (runnerUp != nullptr) {
        choice.runnerUp = tables[runnerUp->page].name;
        choice.certain = leastLead >= kCertainLead;
    }
    choice.lead = leastLead;
    return choice;
}

// The refusal of a name in a list that is no candidate, with the candidates.
Error NotACandidate(std::string_view name) {
    std::string message = "\"";
    message += name;
    message += "\" is not one of the code pages a list may choose among (";
    for (const CodePageTable &table : CodePageTables()) {
        if (message.back() != '(') message += ", ";
        message += table.name;
    }
    message += ')';
    return Error{ErrorCode::UnknownEncoding, message};
}

}  // namespace

const std::vector<std::string> &CandidateCodePages() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const CodePageTable &table : CodePageTables()) made.emplace_back(table.name);
        return made;
    }();
    return names;
}

std::string CodePageDescription(std::string_view name) {
    const size_t page = PageIndex(name);
    return page < CodePageTables().size() ? CodePageTables()[page].description : "";
}

bool AsksForDetection(std::string_view encoding) {
    return strcasecmp(std::string(encoding).c_str(), kAutoEncoding) == 0 ||
           encoding.find(',') != std::string_view::npos;
}

Result<std::vector<std::string>> DetectionCandidates(std::string_view encoding) {
    if (strcasecmp(std::string(encoding).c_str(), kAutoEncoding) == 0) return CandidateCodePages();
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= encoding.size()) {
        const size_t comma = std::min(encoding.find(',', start), encoding.size());
        const std::string_view name = encoding.substr(start, comma - start);
        const size_t page = PageIndex(name);
        if (page == CodePageTables().size()) return NotACandidate(name);
        names.emplace_back(CodePageTables()[page].name);
        start = comma + 1;
    }
    return names;
}

CodePageChoice ChooseCodePage(const TextSample &sample, std::span<const std::string> among) {
    std::vector<size_t> pages;
    size_t next = 0;
    for (const std::string &name : among) {
        const size_t page = PageIndex(name, next);
        if (page < CodePageTables().size()) pages.push_back(page);
        next = page + 1;
    }
    if (pages.empty()) pages.push_back(0);
    return Choose(sample, std::move(pages));
}

CodePageChoice CheckCodePage(const TextSample &sample, const std::string &named) {
    const size_t page = PageIndex(named);
    CodePageChoice choice;
    choice.highBytes = sample.highBytes();
    if (page < CodePageTables().size() && sample.highBytes() != 0) {
        std::vector<size_t> all(CodePageTables().size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        // Implausible when detection among all candidates would be certain
        // of another that reads the texts otherwise.
        const CodePageChoice best = Choose(sample, std::move(all));
        const std::string &name = CodePageTables()[page].name;
        const bool alike = best.encoding == name || std::find(best.equivalents.begin(), best.equivalents.end(),
                                                              name) != best.equivalents.end();
        if (best.certain && !alike) choice.better = best.encoding;
        choice.candidates = best.candidates;
        choice.lead = best.lead;
    }
    choice.encoding = page < CodePageTables().size() ? CodePageTables()[page].name : named;
    choice.description = CodePageDescription(choice.encoding);
    return choice;
}

}  // namespace zazid::host
