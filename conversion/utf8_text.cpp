/*
 * Walks byte strings as UTF-8 and rewrites them for output. Utf8SequenceLength is the one place
 * that decides what is valid: IsValidUtf8 and PrintableText advance by the length it returns and
 * treat 0 as a bad byte. The remaining functions convert byte by byte and accept any input.
 * Nothing here keeps state between calls.
 */
#include "conversion/utf8_text.h"

#include <cstdint>

namespace zazid::rfxdump {
namespace {

constexpr unsigned char kFirstNonControl = 0x20;
constexpr unsigned char kDelete = 0x7F;
// U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kLastC1Second = 0x9F;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
constexpr int kNibbleBits = 4;
constexpr unsigned char kNibbleMask = 0x0F;

constexpr unsigned char kContinuationMask = 0x3F;
constexpr int kContinuationBits = 6;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void AppendByteEscape(std::string &out, unsigned char byte) {
    out += "\\x";
    out += kUpperHexDigits[byte >> kNibbleBits];
    out += kUpperHexDigits[byte & kNibbleMask];
}

}  // namespace

// The lead byte is read before any bounds check, so `at` must be below text.size().
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    // C0 and C1 could only start overlong forms; they, stray continuation bytes and F5 to FF all
    // end in the final branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        if (lead == 0xED) high = 0x9F;       // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // A second byte below 0x90 would encode a point under U+10000, which has a shorter form.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a text cut
    // short.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

char32_t Utf8CodePoint(std::string_view text, size_t at, size_t length) {
    // Indexed by sequence length; entry 0 is only filler. For E2 82 AC the lead gives 0x2, the
    // next byte makes it 0x82 and the last 0x20AC. Nothing is validated here, so the length must
    // come from Utf8SequenceLength and not be 0.
    static constexpr unsigned char kLeadBits[] = {0x7F, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) {
        point = (point << kContinuationBits) |
                (static_cast<unsigned char>(text[at + i]) & kContinuationMask);
    }
    return point;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        const auto lead = static_cast<unsigned char>(text[at]);
        // The C1 test needs no lower bound, as a valid second byte is at least 0x80.
        const bool control =
            (length == 1 && (lead < kFirstNonControl || lead == kDelete)) ||
            (length == 2 && lead == kC1Lead && static_cast<unsigned char>(text[at + 1]) <= kLastC1Second);
        if (length == 0 || control) {
            // An invalid byte is skipped alone, so a valid character right after it is still kept:
            // E2 followed by "A" escapes only E2. A control character is escaped whole, U+0085 as
            // \xC2\x85.
            const size_t bytes = length == 0 ? 1 : length;
            for (size_t i = 0; i < bytes; ++i) AppendByteEscape(out, static_cast<unsigned char>(text[at + i]));
            at += bytes;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

void AppendByteAsCharacter(std::string &out, unsigned char byte) {
    constexpr unsigned char kFirstNonAscii = 0x80;
    // 110000xx 10xxxxxx
    constexpr unsigned char kTwoByteLead = 0xC0;
    constexpr unsigned char kContinuationMark = 0x80;
    constexpr unsigned char kContinuationMask = 0x3F;
    constexpr int kContinuationBits = 6;
    if (byte < kFirstNonAscii) {
        out += static_cast<char>(byte);
        return;
    }
    // 0xE9 becomes C3 A9: its top two bits go into the lead, its low six into the second byte.
    out += static_cast<char>(kTwoByteLead | byte >> kContinuationBits);
    out += static_cast<char>(kContinuationMark | (byte & kContinuationMask));
}

std::string BytesAsCharacters(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) AppendByteAsCharacter(text, static_cast<unsigned char>(c));
    return text;
}

std::string HexBytes(std::string_view bytes) {
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside the digit
        // table without this cast.
        const auto byte = static_cast<unsigned char>(c);
        hex += kHexDigits[byte >> kNibbleBits];
        hex += kHexDigits[byte & kNibbleMask];
    }
    return hex;
}

}  // namespace zazid::rfxdump
