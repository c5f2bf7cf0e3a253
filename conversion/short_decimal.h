// The shortest round-trip text of a double the quick way, for the common
// numbers of a database: a few decimals, a magnitude well inside what a
// double holds exactly. It writes the digits of std::to_chars' shortest
// form in fixed notation ("100000", "0.25"), or reports that it cannot, so
// that the caller falls back to std::to_chars.
#pragma once

#include <cstddef>

namespace zazid::rfxdump {

// Enough for every text ShortDecimal writes.
inline constexpr size_t kShortDecimalSize = 32;

// Writes number's text at text (room for kShortDecimalSize characters) and
// returns its length, or 0 when this number needs std::to_chars.
size_t ShortDecimal(double number, char *text);

}  // namespace zazid::rfxdump
