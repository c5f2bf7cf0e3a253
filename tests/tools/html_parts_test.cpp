// The parts of -f html tested directly: texts escaped for XML content and
// attribute values, including what rfxdump's own inputs rarely reach (bytes
// that are not UTF-8, noncharacters, line breaks in attribute values), and
// the output that holds the rows until the head before them is known.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "conversion/held_output.h"
#include "conversion/xml_text.h"
#include "tests/tools/stream_contents.h"

namespace zazid::rfxdump {
namespace {

TEST(XmlTextTest, EveryTextBecomesCharactersThatXmlHolds) {
    struct Case {
        std::string text;
        std::string content;
        std::string attribute;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
        {"say \"so\" 'n'", "say \"so\" 'n'", "say &quot;so&quot; 'n'"},
        // A parser makes CR a line feed, and a line feed or a tab in an
        // attribute value a space: they go as references where they would.
        {"a\r\nb\tc", "a&#13;\nb\tc", "a&#13;&#10;b&#9;c"},
        {std::string("\0\x01\x1F", 3), "\xE2\x90\x80\xE2\x90\x81\xE2\x90\x9F",
         "\xE2\x90\x80\xE2\x90\x81\xE2\x90\x9F"},
        {"\x7F\xC3\xA9", "\x7F\xC3\xA9", "\x7F\xC3\xA9"},  // DEL and é are allowed
        // Not UTF-8 (a stray byte, an overlong form, a cut sequence), and
        // the noncharacters U+FFFE and U+FFFF.
        {"\xFF|\xC0\xAF|\xE2\x82", "\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        std::string content = "=";
        AppendXmlText(content, c.text, XmlPlace::Content);
        EXPECT_EQ(content, "=" + c.content) << c.text;
        std::string attribute;
        AppendXmlText(attribute, c.text, XmlPlace::Attribute);
        EXPECT_EQ(attribute, c.attribute) << c.text;
    }
    // At the most growth: a quote in an attribute.
    std::string quotes;
    AppendXmlText(quotes, "\"\"", XmlPlace::Attribute);
    EXPECT_EQ(quotes.size(), 2 * kMostXmlTextGrowth);
}

TEST(HeldOutputTest, TheFirstBytesGoBeforeWhatWasHeldAndTheRestAfter) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        HeldOutput output(file);
        ASSERT_TRUE(output.holding());
        const std::string rows(100 * 1024, 'r');  // more than the buffer writes at a time
        output.buffer().append(rows);
        output.buffer().lineDone();
        output.buffer().append("the last held\n");
        EXPECT_EQ(output.heldBytes(), rows.size());
        EXPECT_EQ(Contents(file), "");
        output.release("first\n");
        EXPECT_FALSE(output.holding());
        output.buffer().append("after\n");
        EXPECT_TRUE(output.finish().ok());
        EXPECT_EQ(Contents(file), "first\n" + rows + "the last held\nafter\n");
    }
    std::fclose(file);
}

}  // namespace
}  // namespace zazid::rfxdump
