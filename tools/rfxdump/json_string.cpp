// JSON string literals (RFC 8259) from UTF-8 that may not be valid.
#include <cstdint>
#include <cstdio>

#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/utf8_sequence.h"

namespace zazid::rfxdump {
namespace {

// U+FFFD in UTF-8, written for each byte that belongs to no valid sequence.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr unsigned char kFirstNonControl = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;
// A character from U+0080 to U+00FF in UTF-8: 110000xx 10xxxxxx.
constexpr unsigned char kTwoByteLead = 0xC0;
// The same bits open every byte after the first in a UTF-8 sequence.
constexpr unsigned char kContinuationMark = 0x80;
constexpr unsigned char kContinuationMask = 0x3F;
constexpr int kContinuationBits = 6;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// The length, 1 to 4, of the valid UTF-8 sequence starting at `at`, or 0 if there is none. `at`
// must lie inside the text, as the first byte is read unchecked. E2 82 AC gives 3; C0 80 gives 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Only the second byte's range depends on the lead; later bytes take the full 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        if (lead == 0xED) high = 0x9F;       // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;       // nothing above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1, or F5 and above: none can start a character.
        return 0;
    }
    // Must come before the later bytes are read; a sequence cut off by the end of the text counts
    // as invalid.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

namespace {

void AppendEscaped(std::string &json, unsigned char c) {
    switch (c) {
        case '"':
            json += "\\\"";
            return;
        case '\\':
            json += "\\\\";
            return;
        case '\b':
            json += "\\b";
            return;
        case '\f':
            json += "\\f";
            return;
        case '\n':
            json += "\\n";
            return;
        case '\r':
            json += "\\r";
            return;
        case '\t':
            json += "\\t";
            return;
        default:
            break;
    }
    if (c < kFirstNonControl) {
        // Room for the six characters of the escape and the closing null.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        json += escape;
    } else {
        json += static_cast<char>(c);
    }
}

}  // namespace

// True when the text can go between quotes unchanged; empty text is plain. Valid non-ASCII text is
// not, because its sequences still have to be checked.
bool IsPlainJsonText(std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        plain &= byte >= kFirstNonControl && byte < kFirstNonAscii && c != '"' && c != '\\';
    }
    return plain;
}

// Each invalid byte is replaced singly and the scan resumes at the next one, so no valid character
// after it is lost: A, E2, 82, B becomes A, two replacement characters, B.
void AppendJsonString(std::string &json, std::string_view text) {
    json += '"';
    if (IsPlainJsonText(text)) {
        json += text;
        json += '"';
        return;
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            json += kReplacementCharacter;
            ++at;
        } else if (length == 1) {
            AppendEscaped(json, static_cast<unsigned char>(text[at]));
            ++at;
        } else {
            json.append(text.substr(at, length));
            at += length;
        }
    }
    json += '"';
}

// Turns each byte into the character of the same number, so a reader can get the stored bytes
// back. E9 becomes C3 A9: its top two bits (3) go into the lead, its low six (29) into the
// continuation byte.
void AppendJsonByteString(std::string &json, std::string_view bytes) {
    json += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstNonAscii) {
            AppendEscaped(json, byte);
        } else {
            json += static_cast<char>(kTwoByteLead | byte >> kContinuationBits);
            json += static_cast<char>(kContinuationMark | (byte & kContinuationMask));
        }
    }
    json += '"';
}

}  // namespace zazid::rfxdump
