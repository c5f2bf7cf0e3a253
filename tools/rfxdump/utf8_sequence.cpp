/*
 * Measures and decodes one UTF-8 sequence inside a text. Utf8SequenceLength() checks it and gives
 * 1 to 4, or 0 when malformed or cut short; Utf8CodePoint() checks nothing and needs such a
 * nonzero length. The position must lie inside the text.
 */
#include "tools/rfxdump/utf8_sequence.h"

namespace zazid::rfxdump {
namespace {

constexpr unsigned char kContinuationMask = 0x3F;
constexpr int kContinuationBits = 6;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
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
        // A stray continuation byte, 0xC0 and 0xC1 (overlong forms) or a lead above 0xF4.
        return 0;
    }
    // Must precede the reads below, which would otherwise pass the text's end.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

char32_t Utf8CodePoint(std::string_view text, size_t at, size_t length) {
    // Indexed by length; entry 0 only fills the place. For E2 82 AC the lead leaves 0x2, then
    // 0x82, then 0x20AC.
    static constexpr unsigned char kLeadBits[] = {0x7F, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) {
        point = (point << kContinuationBits) |
                (static_cast<unsigned char>(text[at + i]) & kContinuationMask);
    }
    return point;
}

}  // namespace zazid::rfxdump
