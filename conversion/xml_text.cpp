/*
 * Turns text that may hold undecodable bytes into escaped UTF-8 for an XML document. WriteXmlText
 * cuts the input into UTF-8 sequences: one-byte sequences go to PutAscii, longer ones are copied
 * unless they are noncharacters, and what does not decode is replaced. The helpers write at a
 * pointer and return the new end, so the room must be there beforehand. AppendXmlText makes that
 * room in a string and trims it afterwards.
 */
#include "conversion/xml_text.h"

#include <cstring>

#include "conversion/utf8_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr unsigned char kFirstNonControl = 0x20;
// U+2400, the sign of U+0000, in UTF-8 is E2 90 80; the sign of U+0000 +
// n differs from it only in the last byte, 0x80 + n, for n up to 0x1F.
constexpr unsigned char kControlPicture[] = {0xE2, 0x90, 0x80};
// U+FFFE and U+FFFF in UTF-8: EF BF BE and EF BF BF.
constexpr unsigned char kNoncharacterLead = 0xEF;
constexpr unsigned char kNoncharacterSecond = 0xBF;
constexpr unsigned char kFirstNoncharacterLast = 0xBE;

bool IsNoncharacter(std::string_view sequence) {
    return sequence.size() == 3 && static_cast<unsigned char>(sequence[0]) == kNoncharacterLead &&
           static_cast<unsigned char>(sequence[1]) == kNoncharacterSecond &&
           static_cast<unsigned char>(sequence[2]) >= kFirstNoncharacterLast;
}

char *Put(char *at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *PutAscii(char *at, char c, XmlPlace place) {
    const bool attribute = place == XmlPlace::Attribute;
    switch (c) {
        case '&':
            return Put(at, "&amp;");
        case '<':
            return Put(at, "&lt;");
        case '>':
            return Put(at, "&gt;");
        case '\r':
            return Put(at, "&#13;");
        case '"':
            return attribute ? Put(at, "&quot;") : Put(at, "\"");
        case '\n':
            return attribute ? Put(at, "&#10;") : Put(at, "\n");
        case '\t':
            return attribute ? Put(at, "&#9;") : Put(at, "\t");
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstNonControl) {
        *at = c;
        return at + 1;
    }
    // Only control characters other than tab, line feed and carriage return get here. Byte 0x1B
    // becomes E2 90 9B, since 0x80 + 0x1B is 0x9B.
    at[0] = static_cast<char>(kControlPicture[0]);
    at[1] = static_cast<char>(kControlPicture[1]);
    at[2] = static_cast<char>(kControlPicture[2] + byte);
    return at + 3;
}

}  // namespace

char *WriteXmlText(char *at, std::string_view text, XmlPlace place) {
    size_t from = 0;
    while (from < text.size()) {
        const size_t length = Utf8SequenceLength(text, from);
        if (length == 1) {
            at = PutAscii(at, text[from], place);
        } else if (length == 0 || IsNoncharacter(text.substr(from, length))) {
            at = Put(at, kReplacementCharacter);
        } else {
            at = Put(at, text.substr(from, length));
        }
        // A length of 0 means no sequence decodes here; stepping over one byte keeps the loop
        // moving and gives the next byte its own try.
        from += length == 0 ? 1 : length;
    }
    return at;
}

void AppendXmlText(std::string &out, std::string_view text, XmlPlace place) {
    const size_t start = out.size();
    // Room for the worst case: 10 bytes of text take 60 for now. Growing may move the buffer, so
    // text must not view out's own bytes, and base is taken only afterwards.
    out.resize(start + kMostXmlTextGrowth * text.size());
    char *const base = out.data();
    out.resize(static_cast<size_t>(WriteXmlText(base + start, text, place) - base));
}

}  // namespace zazid::rfxdump
