// Texts that may not be valid UTF-8 (file names, stored names): their
// characters found, and their form for a line a person reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zazid::rfxdump {

// The length of the valid UTF-8 sequence at text[at] (1 for ASCII), or 0
// when there is none: a stray or overlong byte, a surrogate, past U+10FFFF
// or cut short.
size_t Utf8SequenceLength(std::string_view text, size_t at);

// The code point of the valid sequence of `length` bytes at text[at].
char32_t Utf8CodePoint(std::string_view text, size_t at, size_t length);

bool IsValidUtf8(std::string_view text);

// The text for a message line: every byte of a control character (C0, DEL
// and the C1 controls U+0080 to U+009F) and every byte that is not part of
// valid UTF-8 written as \xHH (upper-case hexadecimal), so that a file name cannot end the line,
// move the cursor or forge a line of its own.
std::string PrintableText(std::string_view text);

// The character U+0000 to U+00FF of the byte's number, appended in UTF-8.
void AppendByteAsCharacter(std::string &out, unsigned char byte);

// The bytes as the UTF-8 of the characters U+0000 to U+00FF of their
// numbers (-e raw), so that every byte is a character of its own.
std::string BytesAsCharacters(std::string_view bytes);

// The bytes as lower-case hexadecimal, two digits each.
std::string HexBytes(std::string_view bytes);

}  // namespace zazid::rfxdump
