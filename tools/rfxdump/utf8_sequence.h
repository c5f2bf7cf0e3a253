// UTF-8 sequences in texts that may not be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zazid::rfxdump {

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none
// (a stray byte, an overlong form, a surrogate, a sequence cut short or a
// code point above U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t at);

// The code point of the valid sequence of `length` bytes at text[at].
char32_t Utf8CodePoint(std::string_view text, size_t at, size_t length);

}  // namespace zazid::rfxdump
