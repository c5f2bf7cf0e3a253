#include "tools/rfxdump/xml_text.h"

#include "tools/rfxdump/utf8_sequence.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr unsigned char kFirstNonControl = 0x20;
// U+2400, the sign of U+0000, in UTF-8 is E2 90 80; the sign of U+0000 +
// n differs from it only in the last byte, 0x80 + n, for n up to 0x1F.
constexpr std::string_view kControlPictureStart = "\xE2\x90";
constexpr unsigned char kControlPictureLastByte = 0x80;
// U+FFFE and U+FFFF in UTF-8: EF BF BE and EF BF BF.
constexpr unsigned char kNoncharacterLead = 0xEF;
constexpr unsigned char kNoncharacterSecond = 0xBF;
constexpr unsigned char kFirstNoncharacterLast = 0xBE;

bool IsNoncharacter(std::string_view sequence) {
    return sequence.size() == 3 && static_cast<unsigned char>(sequence[0]) == kNoncharacterLead &&
           static_cast<unsigned char>(sequence[1]) == kNoncharacterSecond &&
           static_cast<unsigned char>(sequence[2]) >= kFirstNoncharacterLast;
}

void AppendAscii(std::string &out, char c, XmlPlace place) {
    const bool attribute = place == XmlPlace::Attribute;
    switch (c) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '\r': out += "&#13;"; return;
        case '"':
            out += attribute ? "&quot;" : "\"";
            return;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            return;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            return;
        default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < kFirstNonControl) {
        out += kControlPictureStart;
        out += static_cast<char>(kControlPictureLastByte + byte);
    } else {
        out += c;
    }
}

}  // namespace

void AppendXmlText(std::string &out, std::string_view text, XmlPlace place) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 1) {
            AppendAscii(out, text[at], place);
        } else if (length == 0 || IsNoncharacter(text.substr(at, length))) {
            out += kReplacementCharacter;
        } else {
            out += text.substr(at, length);
        }
        at += length == 0 ? 1 : length;
    }
}

}  // namespace zazid::rfxdump
