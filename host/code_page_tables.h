// The tables of the code-page detection, made by
// scripts/make-code-page-tables: what each byte from 0x80 on is in each
// candidate code page, and how often each letter occurs in the languages
// whose texts the detection tells apart (the natural logarithm of each
// letter's share of the letters of the language's texts, in lower case).
#pragma once

#include <cstdint>
#include <span>

namespace zazid::host {

enum class ByteKind : uint8_t { Undefined, Control, Symbol, Sign, Lower, Upper, Caseless };
enum class Script : uint8_t { None, Latin, Greek, Cyrillic, Hebrew };

// The index of a letter in each language's weights: ASCII's a to z first,
// then every letter a candidate's bytes read as. None for other bytes.
inline constexpr uint16_t kNoLetter = 0xFFFF;

// A byte from 0x80 on as one code page reads it. A letter's character is
// given in lower case, so that Upper and Lower of one letter share it.
struct HighByte {
    char32_t character;
    ByteKind kind;
    Script script;
    uint16_t letter;  // its index in LanguageLetters::weights, or kNoLetter
};

inline constexpr int kHighBytes = 128;

struct CodePageTable {
    const char *name;
    const char *description;
    // How much less often it is a database's code page than the most used
    // ones (a natural log, 0 or below).
    float logPrior;
    std::span<const HighByte, kHighBytes> bytes;  // 0x80 to 0xFF
};

// Weights in hundredths of a natural-log unit.
inline constexpr double kWeightUnit = 0.01;

struct LanguageLetters {
    const char *name;
    Script script;  // of its letters beyond ASCII
    // The log of each letter's share of the language's letters, by letter
    // index (the first 26 are a to z).
    std::span<const int16_t> weights;
};

// The candidate code pages, in the order in which a tie is settled.
const std::span<const CodePageTable> CodePageTables();
const std::span<const LanguageLetters> Languages();

}  // namespace zazid::host
