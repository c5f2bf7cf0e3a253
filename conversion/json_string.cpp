// JSON string literals (RFC 8259) from UTF-8 that may not be valid.
#include <cstdint>
#include <cstdio>

#include "conversion/record_writer.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr unsigned char kFirstNonControl = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;

// Characters that JSON lets stand unescaped but that readers splitting
// text into lines take for line ends: NEL (U+0085), the line separator
// (U+2028) and the paragraph separator (U+2029). Each is written as its
// \u escape, so that every record stays on a line of its own for them too.
constexpr std::string_view kNextLine = "\xC2\x85";
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";

// The escape of the UTF-8 sequence when it is one of the line ends above.
std::string_view LineEndEscape(std::string_view sequence) {
    if (sequence == kNextLine) return "\\u0085";
    if (sequence == kLineSeparator) return "\\u2028";
    if (sequence == kParagraphSeparator) return "\\u2029";
    return {};
}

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
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        json += escape;
    } else {
        json += static_cast<char>(c);
    }
}

}  // namespace

bool IsPlainJsonText(std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        plain &= byte >= kFirstNonControl && byte < kFirstNonAscii && c != '"' && c != '\\';
    }
    return plain;
}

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
            const std::string_view sequence = text.substr(at, length);
            const std::string_view escape = LineEndEscape(sequence);
            json.append(escape.empty() ? sequence : escape);
            at += length;
        }
    }
    json += '"';
}

void AppendJsonByteString(std::string &json, std::string_view bytes) {
    json += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstNonAscii) {
            AppendEscaped(json, byte);
        } else if (c == kNextLine[1]) {
            json += LineEndEscape(kNextLine);
        } else {
            AppendByteAsCharacter(json, byte);
        }
    }
    json += '"';
}

}  // namespace zazid::rfxdump
