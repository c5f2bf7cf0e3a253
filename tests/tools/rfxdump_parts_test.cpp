#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tools/rfxdump/options.h"
#include "tools/rfxdump/output_names.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/sql_text.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

TEST(OutputNamesTest, StemsAreSafeFileNamesMadeFromTheInputName) {
    const std::pair<std::string, std::string> cases[] = {
        {"contacts.rfx", "contacts"},
        {"/data/old/Contacts.RFX", "Contacts"},
        {"../../etc/passwd", "passwd"},
        {".hidden.rfx", "hidden"},
        {"-rf.rfx", "rf"},
        {"we ird$name.rfx", "we_ird_name"},
        {"M\xC3\xBCller.rfx", "M__ller"},
        {"a.b.c", "a.b"},
        {"noextension", "noextension"},
        {"...", "database"},
        {"dir/", "database"},
        {std::string(300, 'x') + ".rfx", std::string(kMostStemBytes, 'x')},
    };
    for (const auto &[input, stem] : cases) EXPECT_EQ(SafeStem(input), stem) << input;
}

TEST(OutputNamesTest, RepeatedStemsGetNumberedInInputOrder) {
    EXPECT_EQ(DistinctStems({"a/x.rfx", "b/x.rfx", "x.db", "y.rfx", "x-2.rfx"}),
              (std::vector<std::string>{"x", "x-2", "x-3", "y", "x-2-2"}));
}

TEST(ValueTextTest, NumbersAreTheShortestTextThatReadsBackTheSame) {
    const std::pair<double, const char *> cases[] = {
        {0.1, "0.1"},
        {1.0, "1"},
        {-0.0, "-0"},
        {100.0, "100"},
        {1e21, "1e+21"},
        {-2.5e-7, "-2.5e-07"},
        {1.0 / 3.0, "0.3333333333333333"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto &[number, text] : cases) {
        const std::string formatted = FormatNumber(number);
        EXPECT_EQ(formatted, text);
        double back = 0;
        std::from_chars(formatted.data(), formatted.data() + formatted.size(), back);
        EXPECT_EQ(std::signbit(back), std::signbit(number)) << text;
        EXPECT_EQ(back, number) << text;
    }
}

TEST(ValueTextTest, ColumnNamesAreDistinctWhateverTheCase) {
    std::vector<host::FieldDefinition> fields(6);
    const char *names[] = {"Name", "NAME", "", "name_2", "Name", "x"};
    for (size_t i = 0; i < fields.size(); ++i) fields[i].nameUtf8 = names[i];
    EXPECT_EQ(UniqueColumnNames(fields),
              (std::vector<std::string>{"Name", "NAME_2", "field_3", "name_2_2", "Name_3", "x"}));
}

TEST(JsonStringTest, EscapesWhatJsonRequiresAndRepairsBrokenUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
        {"a\nb\rc\td\b\f", R"("a\nb\rc\td\b\f")"},
        {std::string("\x01\x1F\x00", 3), R"("\u0001\u001f\u0000")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xFF", "\"\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},             // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
        {"end\xE2\x82", "\"end\xEF\xBF\xBD\xEF\xBF\xBD\""},        // cut short
    };
    for (const auto &[text, json] : cases) {
        std::string out;
        AppendJsonString(out, text);
        EXPECT_EQ(out, json);
    }
}

TEST(SqlTextTest, IdentifiersStayOneQuotedName) {
    EXPECT_EQ(QuotedIdentifier("NAME"), "\"NAME\"");
    EXPECT_EQ(QuotedIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuotedIdentifier("x\"); DROP TABLE t; --"), "\"x\"\"); DROP TABLE t; --\"");
    EXPECT_EQ(QuotedIdentifier(""), "\"\"");
}

TEST(OptionsTest, AcceptsEveryOptionInItsForms) {
    auto parsed = ParseOptions({"--format=tsv", "-o", "out.tsv", "--encoding", "CP850",
                                "--null=NULL", "--filter", "f.so", "-j", "4", "-q", "in.rfx"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->format, Format::Tsv);
    EXPECT_EQ(parsed->output, "out.tsv");
    EXPECT_EQ(parsed->encoding, "CP850");
    EXPECT_EQ(parsed->nullText, "NULL");
    EXPECT_EQ(parsed->filterPath, "f.so");
    EXPECT_EQ(parsed->jobs, 4u);
    EXPECT_TRUE(parsed->quiet);
    EXPECT_EQ(parsed->inputs, std::vector<std::string>{"in.rfx"});

    auto dashed = ParseOptions({"--schema", "-f", "json", "--", "-odd name.rfx"});
    ASSERT_TRUE(dashed.ok()) << dashed.error().message;
    EXPECT_TRUE(dashed->schema);
    EXPECT_EQ(dashed->format, Format::JsonLines);
    EXPECT_EQ(dashed->inputs, std::vector<std::string>{"-odd name.rfx"});
}

TEST(OptionsTest, RefusesWrongCommandLinesWithAReason) {
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{}, "no input file"},
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"-x", "a"}, "unknown option -x"},
        {{"--format", "xml", "a"}, "unknown format \"xml\""},
        {{"--jobs", "0", "a"}, "--jobs needs a whole number"},
        {{"--jobs", "3x", "a"}, "--jobs needs a whole number"},
        {{"a", "--output"}, "--output needs a value"},
        {{"--schema=yes", "a"}, "--schema takes no value"},
        {{"-o", "x", "-d", "y", "a"}, "not both"},
        {{"-o", "x", "a", "b"}, "-o FILE takes one input"},
        {{"-f", "sqlite", "a"}, "give -o FILE or --output-dir DIR"},
        {{"a", "b"}, "several inputs need --output-dir"},
    };
    for (const auto &[arguments, message] : cases) {
        auto parsed = ParseOptions(arguments);
        ASSERT_FALSE(parsed.ok()) << message;
        EXPECT_NE(parsed.error().message.find(message), std::string::npos)
            << parsed.error().message;
    }
    EXPECT_TRUE(ParseOptions({"--help"}).ok());
    EXPECT_TRUE(ParseOptions({"--schema", "a", "b"}).ok());
}

}  // namespace
}  // namespace zazid::rfxdump
