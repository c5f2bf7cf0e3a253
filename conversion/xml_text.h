// Texts as the character data and attribute values of an XHTML document
// that any XML parser reads and any browser shows.
//
// Escaped: & < > (and " in an attribute value), a carriage return as &#13;
// (an XML parser would make it a line feed), and in an attribute value a
// tab and a line feed as &#9; and &#10; (a parser would make them spaces).
// XML 1.0 cannot hold the other C0 control characters (U+0000 to U+001F
// but tab, line feed and carriage return) even as references: each is
// shown as its sign in Unicode's Control Pictures block, U+0000 as U+2400
// (␀) up to U+001F as U+241F (␟). Bytes that are not UTF-8 and the
// noncharacters U+FFFE and U+FFFF, which XML does not allow either, become
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "conversion/byte_scan.h"

namespace zazid::rfxdump {

enum class XmlPlace { Content, Attribute };

// Whether a text of printable ASCII (host::kTextPlain) goes into content
// as it is: it holds no & < or >.
inline bool IsPlainXmlContent(std::string_view plainText) {
    return !ByteScan<'&', '<', '>'>::anyIn(plainText);
}

// The most bytes a text's byte becomes: 6, as " in an attribute (&quot;).
inline constexpr size_t kMostXmlTextGrowth = 6;

// Writes text, as escaped for its place, at `at`, which has room for
// kMostXmlTextGrowth bytes per byte of text; returns the end of what it wrote.
char *WriteXmlText(char *at, std::string_view text, XmlPlace place);
// The same appended to out.
void AppendXmlText(std::string &out, std::string_view text, XmlPlace place);

}  // namespace zazid::rfxdump
