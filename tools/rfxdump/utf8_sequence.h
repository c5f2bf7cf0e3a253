// UTF-8 that may not be valid, read one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace zazid::rfxdump {

// The length of the valid UTF-8 sequence at text[at], or 0 when there is
// none (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t at);

}  // namespace zazid::rfxdump
