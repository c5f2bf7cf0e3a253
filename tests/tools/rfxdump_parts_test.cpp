
/*
 * Checks the parts a database dump tool is built from: output names, number and date texts, the
 * CSV, TSV, JSON Lines and PostgreSQL writers, damage handling, progress lines, command-line
 * options and reading from a pipe. Most tests are tables of inputs and exact expected bytes,
 * looped over with the failing input in the message. The writer tests share one path:
 * WrittenThrough makes a writer on a temporary file, calls begin, lets the test feed rows, calls
 * finish and reads the file back. Where a faster route exists beside a plain one, as for numbers,
 * dates, integers and batch rows, the test compares both instead of listing results.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <limits>
#include <map>
#include <tuple>
#include <random>
#include <optional>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "zazid/host/julian_date.h"
#include "conversion/byte_scan.h"
#include "conversion/changed_rows.h"
#include "conversion/damage_handling.h"
#include "conversion/date_texts.h"
#include "conversion/location_columns.h"
#include "tools/rfxdump/options.h"
#include "conversion/output_names.h"
#include "conversion/row_entries.h"
#include "conversion/record_writer.h"
#include "tools/rfxdump/reporter.h"
#include "conversion/sql_text.h"
#include "tools/rfxdump/stream_input.h"
#include "conversion/utf8_text.h"
#include "conversion/value_text.h"
#include "tests/tools/record_rows.h"

namespace zazid::rfxdump {
namespace {

// A stem is the last path component without its last extension and without leading dots or dashes,
// so "a.b.c" gives "a.b" and "-rf.rfx" gives "rf", which no command can take for an option. Where
// nothing is left, as for "..." or "dir/", the stem is "database".
TEST(OutputNamesTest, StemsAreSafeFileNamesMadeFromTheInputName) {
    // The length limit counts bytes but cuts between characters. With kMostStemBytes - 1 letters
    // before a two-byte character, only its first byte would fit, so the whole character goes and
    // the stem ends one byte under the limit.
    const std::pair<std::string, std::string> cases[] = {
        {"contacts.rfx", "contacts"},
        {"/data/old/Contacts.RFX", "Contacts"},
        {"../../etc/passwd", "passwd"},
        {".hidden.rfx", "hidden"},
        {"-rf.rfx", "rf"},
        {"we ird$name.rfx", "we_ird_name"},
        // Letters and digits of any script stay, each other character is one '_'.
        {"M\xC3\xBCller.rfx", "M\xC3\xBCller"},
        {"Mu\xCC\x88ller.rfx", "Mu\xCC\x88ller"},               // decomposed: u + U+0308
        {"\xE6\x97\xA5\xE6\x9C\xAC\xD9\xA1.rfx", "\xE6\x97\xA5\xE6\x9C\xAC\xD9\xA1"},  // CJK, an Arabic digit
        {"a\xC2\xA0" "b\xE2\x80\xAE" "c.rfx", "a_b_c"},             // no-break space, bidi override
        {"\xC2\x85x\x7F.rfx", "_x_"},                          // C1 and C0 controls
        {"\xCC\x88" "a\xFF\xC3.rfx", "_a__"},                     // a lone mark, bytes not UTF-8
        {"\xE2\x88\x95x.rfx", "_x"},                           // a slash look-alike
        {".\xC3\x89t\xC3\xA9.rfx", "\xC3\x89t\xC3\xA9"},
        {std::string(kMostStemBytes - 1, 'x') + "\xC3\xBC.rfx", std::string(kMostStemBytes - 1, 'x')},
        {"a.b.c", "a.b"},
        {"noextension", "noextension"},
        {"...", "database"},
        {"dir/", "database"},
        {std::string(300, 'x') + ".rfx", std::string(kMostStemBytes, 'x')},
    };
    // The input is streamed into the message because a failed comparison shows only the two stems,
    // not which row of the table they came from.
    for (const auto &[input, stem] : cases) EXPECT_EQ(SafeStem(input), stem) << input;
}

// Stems that inputs have by themselves are taken into account before repeats are numbered. In the
// first case the second "x" cannot become "x-2", since the fifth input has that stem, so it
// becomes "x-3" and the third "x-4".
TEST(OutputNamesTest, RepeatedStemsGetNumberedInInputOrder) {
    // A repeat of a stem that already looks numbered gets a number of its own: the second "x-2"
    // becomes "x-2-2" and not "x-3". In the last case "A-2" blocks "a-2", because the comparison
    // ignores case while each result keeps the case of its own input.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        // An input named like a numbered one keeps its name; the repeat moves on.
        {{"a/x.rfx", "b/x.rfx", "x.db", "y.rfx", "x-2.rfx"}, {"x", "x-3", "x-4", "y", "x-2"}},
        {{"A.rfx", "o/A.rfx", "A-2.rfx"}, {"A", "A-3", "A-2"}},
        {{"x-2.rfx", "x.rfx", "x.rfx", "x-2.rfx"}, {"x-2", "x", "x-3", "x-2-2"}},
        // Names that differ only in case clash, as SQLite table names do.
        {{"Contacts.rfx", "o/Contacts.rfx", "contacts.RFX"},
         {"Contacts", "Contacts-2", "contacts-3"}},
        {{"a.rfx", "a.rfx", "A-2.rfx"}, {"a", "a-3", "A-2"}},
    };
    for (const auto &[inputs, stems] : cases) EXPECT_EQ(DistinctStems(inputs), stems) << inputs[0];
}

TEST(ValueTextTest, NumbersAreTheShortestTextThatReadsBackTheSameInEcmaScriptLayout) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The rows sit on both sides of each change of layout: 0.000001 is still plain while 1e-7 has
    // an exponent, and 2^53 - 1 is still plain while 2^53 has one. 100000 is there because a
    // shortest-text conversion left to itself would prefer "1e+05".
    const std::pair<double, const char *> cases[] = {
        {0.1, "0.1"},
        {1.0, "1"},
        {0.0, "0"},
        {-0.0, "-0"},
        {100.0, "100"},
        {100000.0, "100000"},
        {1200000.0, "1200000"},
        {-42.75, "-42.75"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {-2.5e-7, "-2.5e-7"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0x1p53 - 1, "9007199254740991"},
        {0x1p53, "9.007199254740992e+15"},
        {-0x1p53, "-9.007199254740992e+15"},
        {1e16, "1e+16"},
        {1.0252043142822814e20, "1.0252043142822814e+20"},
        {1e21, "1e+21"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {infinity, "inf"},
        {-infinity, "-inf"},
        {nan, "NaN"},
        {-nan, "NaN"},  // the sign of a NaN means nothing and is never written
    };
    for (const auto &[number, text] : cases) {
        const std::string formatted = FormatNumber(number);
        EXPECT_EQ(formatted, text);
        // Infinities and NaN stop here, as a NaN compares unequal even to itself and the round
        // trip below could not pass for it.
        if (!std::isfinite(number)) continue;
        double back = 0;
        std::from_chars(formatted.data(), formatted.data() + formatted.size(), back);
        // The sign is compared apart from the value because -0.0 == 0.0 is true; without this line
        // a lost sign on "-0" would not show in the round trip.
        EXPECT_EQ(std::signbit(back), std::signbit(number)) << text;
        EXPECT_EQ(back, number) << text;
    }
}

// ECMAScript's Number-to-String on the shortest digits, written out here on
// its own: k digits s, the decimal point n places after the first digit;
// with rfxdump's two exceptions (the sign of -0, exponent form from 2^53).
std::string EcmaScriptReference(double number) {
    // Takes finite numbers only: "inf" or "nan" has no exponent for the parsing below to find.
    // Zero leaves early because its sign cannot be seen by the number < 0 test at the end, which
    // is false for -0.0.
    if (number == 0) return std::signbit(number) ? "-0" : "0";
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double, at
    // most 17. With the point and an exponent such as e-308 that is well within 64 bytes, so the
    // error code is not looked at.
    char *end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                              std::chars_format::scientific).ptr;
    const std::string scientific(buffer, end);
    const size_t e = scientific.find('e');
    // Takes the scientific text apart. For 123.456 it is "1.23456e+02", so the digits are
    // "123456", k is 6 and n is 2 + 1 = 3; stoi accepts both the plus sign and the leading zero.
    std::string s = scientific.substr(0, e);
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    const int k = static_cast<int>(s.size());
    const int n = std::stoi(scientific.substr(e + 1)) + 1;
    // From 2^53 on, neighbouring doubles are more than one apart, and a plain integer would
    // suggest digits that the number does not hold. This bound already keeps n at 16 or less, so
    // the 21 below, ECMAScript's own limit, is kept only to show the rule whole.
    const bool safe = std::fabs(number) < 0x1p53;
    std::string text;
    if (k <= n && n <= 21 && safe) {
        // An integer whose digits end before the point is filled up with zeros: 1200000 has the
        // digits "12" and n = 7, so five zeros follow.
        text = s + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21 && safe) {
        // The point falls inside the digits: for 123.456, n = 3 splits "123456" into "123" and
        // "456".
        text = s.substr(0, static_cast<size_t>(n)) + "." + s.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // A small fraction gets -n zeros after the point. For 0.000001, n is -5, which gives "0."
        // and five zeros and "1"; for 1e-7, n is -6 and the exponent form below takes over.
        text = "0." + std::string(static_cast<size_t>(-n), '0') + s;
    } else {
        // The exponent counts from the first digit, hence n - 1. It is written anew because
        // to_chars pads it to two digits, "1e-07", where ECMAScript has "1e-7". The point appears
        // only when more than one digit follows the rule, so 1e21 stays "1e+21".
        const int exponent = n - 1;
        text = s.substr(0, 1) + (k > 1 ? "." + s.substr(1) : "") + "e" + (exponent < 0 ? "-" : "+") +
               std::to_string(std::abs(exponent));
    }
    return (number < 0 ? "-" : "") + text;
}

// The numbers a database holds most (integers, a few decimals) and their
// edges: where scientific notation becomes the shorter, where doubles stop
// holding every integer, the tiny and the huge, and arbitrary bit patterns.
std::vector<double> NumbersToCompare() {
    std::vector<double> numbers = {0, 1, 9, 10, 100000, 1200000, 123456, 1e15, 1e16, 1e17,
                                   1e20, 1e21, 1e22, 9.999999999999999e20, 1e-6, 9.99999e-7,
                                   0.0000010000000000000002, 0x1p53 - 1, 0x1p52 + 0.5,
                                   0x1p50, 0x1p50 - 1, 0x1p50 + 1, 0x1p53, 0x1p53 + 2,
                                   0.1, 0.2, 0.3, 0.5, 0.001, 0.0001, 0.00012, 0.000012,
                                   0.00001, 1e-7, 1.5e-5, 123.456, 0.1 + 0.2, 2.675,
                                   1e300, 1e-300, 4.9e-324, 2.2250738585072014e-308,
                                   999999.9999999999, 9007199254740.993, 1.0 / 3.0};
    // The generator's sequence is fixed by the C++ standard, and the draws below use plain
    // remainders instead of the library's distributions, whose results may differ between standard
    // libraries.
    std::mt19937_64 random(20261222);  // fixed, so that a failure repeats
    constexpr int kDrawsPerKind = 20000;
    constexpr int kMostDecimals = 12;
    for (int draw = 0; draw < kDrawsPerKind; ++draw) {
        // Gives 0 to 12 decimals under a number of at most ten digits, so the draws range from
        // whole numbers to values such as 0.000000001234, which cross into the exponent form.
        const auto decimals = static_cast<int>(random() % (kMostDecimals + 1));
        const auto digits = static_cast<double>(random() % 10'000'000'000ULL);
        numbers.push_back(digits / std::pow(10.0, decimals));
        // Below 10^15 every integer has an exact double, so these must all come out as plain
        // integers.
        numbers.push_back(static_cast<double>(random() % 1'000'000'000'000'000ULL));
        double pattern = 0;
        const uint64_t bits = random();
        // Copying the bits reaches subnormal numbers and the far exponents that arithmetic on
        // small draws would hardly meet. Patterns that stand for an infinity or a NaN are dropped,
        // as EcmaScriptReference cannot take them.
        std::memcpy(&pattern, &bits, sizeof pattern);
        if (std::isfinite(pattern)) numbers.push_back(pattern);
    }
    return numbers;
}

TEST(ValueTextTest, NumbersFollowTheEcmaScriptRuleOnManyDoubles) {
    for (const double number : NumbersToCompare()) {
        // Negating each number also yields -0 from the 0 in the list, the one case where the sign
        // is not visible in a comparison with zero.
        for (const double signedNumber : {number, -number}) {
            const std::string expected = EcmaScriptReference(signedNumber);
            // ASSERT ends the test at the first mismatch; with tens of thousands of numbers,
            // EXPECT could bury it under repeats of the same fault.
            ASSERT_EQ(FormatNumber(signedNumber), expected);
            // The "x" already in the string shows that AppendNumber adds to what it is given and
            // does not overwrite it, as a line is built up field by field.
            std::string appended = "x";
            AppendNumber(appended, signedNumber);
            ASSERT_EQ(appended, "x" + expected);
        }
    }
}

TEST(ValueTextTest, DatesAndIntegersReadAsTheirUsualForms) {
    // The years cover what changes the text's length or its first character: padding to four
    // digits (0 and 7), a fifth digit (10000) and a minus sign (-1 and -44). The expected text
    // comes from host::FormatIsoDate, so the two ways of writing a date are held to one form.
    const host::CalendarDate dates[] = {
        {1969, 2, 11}, {0, 1, 1}, {9999, 12, 31}, {10000, 1, 1}, {-1, 12, 31}, {-44, 3, 15}, {7, 7, 7},
    };
    for (const host::CalendarDate &date : dates) {
        std::string text;
        AppendIsoDate(text, date);
        EXPECT_EQ(text, host::FormatIsoDate(date)) << date.year;
    }
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int, and
    // the minus sign is applied only after the literal has its type.
    std::vector<int32_t> integers = {0, 7, -1, 2147483647, -2147483647 - 1};
    // Each side of every digit count, either sign.
    for (int64_t power = 10; power <= 1000000000; power *= 10) {
        // For 10 this gives 9, 10 and 11, so each change in the number of digits is met from below
        // and above. The loop counts in 64 bits because the step after 1000000000 is 10^10, which
        // would overflow an int32_t; the largest value cast down is 1000000001, which fits.
        for (const int64_t near : {power - 1, power, power + 1}) {
            integers.push_back(static_cast<int32_t>(near));
            integers.push_back(static_cast<int32_t>(-near));
        }
    }
    for (const int32_t integer : integers) {
        std::string text;
        AppendInteger(text, integer);
        EXPECT_EQ(text, std::to_string(integer));
    }
}

// Feeds a text format's writer, begun with `columns`, into a temporary file
// and gives back what the file holds.
std::string WrittenThrough(WriterFactory make, const WriterSettings &settings,
                           const std::vector<std::string> &columns,
                           const std::function<void(RecordWriter &)> &feed) {
    // Failures come back as a text instead of an assertion, since a helper that returns a value
    // cannot use ASSERT. The text matches no expected output, so the caller's comparison fails and
    // shows it.
    std::FILE *file = std::tmpfile();
    if (file == nullptr) return "no temporary file";
    {
        // The writer lives only in this inner scope, so it is finished and destroyed before the
        // file is measured and read.
        WriterTarget target;
        target.stream = file;
        auto made = make(target, settings);
        if (!made) return made.error().message;
        std::unique_ptr<RecordWriter> writer = std::move(*made);
        // begin has to come before the rows: the names it receives form the header line in CSV and
        // TSV and the keys in each JSON line.
        writer->begin({}, columns);
        feed(*writer);
        // The writers hold output back and write it in larger pieces, so an error may show only
        // here, and text still held would be lacking from the file without this call.
        if (!writer->finish()) return "finish failed";
    }
    // The writer has written from the start of the file to its end, so the current position is the
    // length of the output. It must be taken before the rewind, which sets it to 0.
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    const size_t read = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    // A short read leaves a short text, not one padded with NUL bytes that would hide how much
    // arrived.
    text.resize(read);
    return text;
}

// Writes records through a text format's writer and gives back its text.
std::string WrittenText(WriterFactory make, const std::vector<host::Record> &records,
                        const WriterSettings &settings = {}) {
    // The three names need different care in each format: CSV must quote "a,b", while TSV and JSON
    // must escape the tab. The raw setting goes to the rows as well as to the writer, as both have
    // to agree on which bytes of a text are used.
    return WrittenThrough(make, settings, {"id", "a,b", "tab\there"}, [&](RecordWriter &writer) {
        testrows::WriteRecords(writer, records, settings.raw);
    });
}

// A host::Text holds the stored bytes first and the UTF-8 text second; for ASCII both are the
// same.
host::Text AsciiText(std::string text) { return host::Text{text, text}; }

TEST(TextWritersTest, EachFieldIsQuotedOrEscapedOnItsOwn) {
    // One value of each kind, with the first text beyond ASCII stored as 0x81 and decoded to two
    // UTF-8 bytes. The records have seven values against three column names, which the CSV and TSV
    // writers accept: they write as many fields as the record has.
    host::Record record;
    record.values = {AsciiText("plain"), host::Text{"M\x81ller, \"x\"", "M\xC3\xBCller, \"x\""},
                     host::NullValue{}, AsciiText("a\tb\\c\r\n"), 1.5,
                     host::CalendarDate{2017, 12, 11}, int32_t{-3}};
    WriterSettings nullAsMarker;
    // The marker itself contains a comma and a backslash, so it must go through the same quoting
    // and escaping as a text: CSV writes it in quotes, TSV doubles its backslash.
    nullAsMarker.nullText = "\\N,";
    EXPECT_EQ(WrittenText(MakeCsvWriter, {record}, nullAsMarker),
              "id,\"a,b\",tab\there\r\n"
              "plain,\"M\xC3\xBCller, \"\"x\"\"\",\"\\N,\",\"a\tb\\c\r\n\",1.5,2017-12-11,-3\r\n");
    EXPECT_EQ(WrittenText(MakeTsvWriter, {record}, nullAsMarker),
              "id\ta,b\ttab\\there\n"
              "plain\tM\xC3\xBCller, \"x\"\t\\\\N,\ta\\tb\\\\c\\r\\n\t1.5\t2017-12-11\t-3\n");
    // A JSON line pairs values with names, so it ends after the third column and the other four
    // values do not appear.
    EXPECT_EQ(WrittenText(MakeJsonLinesWriter, {record}),
              "{\"id\":\"plain\",\"a,b\":\"M\xC3\xBCller, \\\"x\\\"\",\"tab\\there\":null}\n");
}

TEST(TextWritersTest, NoValueAndAnEmptyTextStayApartInEveryTextFormat) {
    host::Record record;
    // An empty text, no value and a NaN side by side. CSV tells the first two apart as "" against
    // nothing, TSV as nothing against the marker, and JSON as "" against null; a NaN has no JSON
    // number and becomes null too.
    record.values = {AsciiText(""), host::NullValue{}, std::numeric_limits<double>::quiet_NaN()};
    host::Record onlyNull;
    // With one field without value, a CSV line would be empty and read as no record, so the
    // expected line holds a pair of quotes instead.
    onlyNull.values = {host::NullValue{}};
    WriterSettings tabbedNull;
    // A marker with a tab would add a column to a TSV line, so it is expected escaped as
    // "no\tvalue" with a backslash and a letter.
    tabbedNull.nullText = "no\tvalue";
    const std::tuple<WriterFactory, WriterSettings, std::string> cases[] = {
        {MakeCsvWriter, {}, "id,\"a,b\",tab\there\r\n\"\",,NaN\r\n\"\"\r\n"},
        {MakeTsvWriter, {}, "id\ta,b\ttab\\there\n\t\\N\tNaN\n\\N\n"},
        {MakeTsvWriter, tabbedNull, "id\ta,b\ttab\\there\n\tno\\tvalue\tNaN\nno\\tvalue\n"},
        {MakeJsonLinesWriter, {}, "{\"id\":\"\",\"a,b\":null,\"tab\\there\":null}\n{\"id\":null}\n"},
    };
    // The record of one field in a batch of its own, as it comes from a
    // database of one field.
    for (const auto &[make, settings, expected] : cases) {
        EXPECT_EQ(WrittenThrough(make, settings, {"id", "a,b", "tab\there"},
                                 [&](RecordWriter &writer) {
                                     testrows::WriteRecords(writer, {record});
                                     testrows::WriteRecords(writer, {onlyNull});
                                 }),
                  expected);
    }
}

// A text equal to the --null text reads back as that text, the marker as no
// value: CSV quotes the text, TSV writes its first byte as an octal escape,
// which COPY reads after it compared the field with the marker.
TEST(TextWritersTest, ATextEqualToTheNullTextStaysAText) {
    host::Record record;
    // "NULLS" begins with the marker but is not equal to it, so it stays unquoted and unescaped:
    // only a match of the whole field counts.
    record.values = {AsciiText("NULL"), host::NullValue{}, AsciiText("NULLS")};
    WriterSettings nullText;
    nullText.nullText = "NULL";
    EXPECT_EQ(WrittenText(MakeCsvWriter, {record}, nullText),
              "id,\"a,b\",tab\there\r\n\"NULL\",NULL,NULLS\r\n");
    // Octal 116 is 64 + 8 + 6 = 78, the code of "N"; the rest of the text needs no escape, since
    // one changed byte is enough to make the raw field differ from the marker.
    EXPECT_EQ(WrittenText(MakeTsvWriter, {record}, nullText),
              "id\ta,b\ttab\\there\n\\116ULL\tNULL\tNULLS\n");
    // Through batch rows, where plain texts are otherwise copied unscanned.
    host::RecordBatch batch;
    // Two rows in column form: the first holds "NULL", the second has no value. textEnds gives
    // where each row's text stops in the shared string, so the equal ends 4 and 4 make the second
    // text empty. The plain trait on the first would let it be copied as it is, and the comparison
    // with the marker must still happen.
    host::ColumnValues column;
    column.kind = host::FieldKind::Text;
    column.present = {1, 0};
    column.text = "NULL";
    column.textEnds = {4, 4};
    column.textTraits = {host::kTextAscii | host::kTextPlain, 0};
    batch.columns = {column};
    batch.rows = 2;
    const DateTexts dates(0);
    const std::string rows = WrittenThrough(MakeTsvWriter, nullText, {"n"}, [&](RecordWriter &writer) {
        // The run covers rows 0 to 1, as the end is exclusive, and carries no location columns: an
        // empty span and 0 integers per row. The date base of 0 has no effect, since no column
        // holds dates.
        writer.writeRows(BatchRows{batch, 0, 2, dates, {}, 0});
    });
    EXPECT_EQ(rows, "n\n\\116ULL\nNULL\n");
}

// --spreadsheet-safe: a text or a name that a spreadsheet would run as a
// formula gets a single quote before it; numbers keep their sign.
TEST(TextWritersTest, SpreadsheetSafeQuotesWhatWouldStartAFormula) {
    host::Record record;
    // The first six texts start with each character that counts: equals, plus, minus, at sign, tab
    // and carriage return. "a=b" shows that only the first character matters, and -5.0 is a
    // number, so its minus sign stays bare.
    record.values = {AsciiText("=1+1"), AsciiText("+x"), AsciiText("-y,z"), AsciiText("@SUM(A1)"),
                     AsciiText("\tcmd"), AsciiText("\rcmd"), AsciiText("a=b"), -5.0, AsciiText("")};
    WriterSettings safe;
    safe.spreadsheetSafe = true;
    const std::string csv =
        WrittenThrough(MakeCsvWriter, safe, {"=name", "ok"},
                       [&](RecordWriter &w) { testrows::WriteRecords(w, {record}); });
    // The single quote goes in first and CSV quoting follows, so "-y,z" ends up with the single
    // quote inside the double quotes. The carriage return forces double quotes as well; the tab
    // does not.
    EXPECT_EQ(csv, "'=name,ok\r\n'=1+1,'+x,\"'-y,z\",'@SUM(A1),'\tcmd,\"'\rcmd\",a=b,-5,\"\"\r\n");
    const std::string tsv =
        WrittenThrough(MakeTsvWriter, safe, {"=name", "ok"},
                       [&](RecordWriter &w) { testrows::WriteRecords(w, {record}); });
    // The order is the same in TSV: the single quote stands before the escape, so a leading tab
    // becomes a quote, a backslash and a "t".
    EXPECT_EQ(tsv, "'=name\tok\n'=1+1\t'+x\t'-y,z\t'@SUM(A1)\t'\\tcmd\t'\\rcmd\ta=b\t-5\t\n");
}

// Spellings that pandas, DuckDB, PostgreSQL and Python's csv and json read
// as numbers of the same value: "Infinity" made some take the column for
// text, and a JSON "-0" is read as the integer 0, which has no sign.
TEST(TextWritersTest, InfinitiesAndNegativeZeroAreSpelledAsReadersTakeThem) {
    const double infinity = std::numeric_limits<double>::infinity();
    host::Record record;
    record.values = {infinity, -infinity, -0.0};
    // JSON has no spelling for an infinity, so both become null there, while -0.0 keeps its
    // decimal point to be read as a floating-point number.
    const std::pair<WriterFactory, std::string> cases[] = {
        {MakeCsvWriter, "id,\"a,b\",tab\there\r\ninf,-inf,-0\r\n"},
        {MakeTsvWriter, "id\ta,b\ttab\\there\ninf\t-inf\t-0\n"},
        {MakeJsonLinesWriter, "{\"id\":null,\"a,b\":null,\"tab\\there\":-0.0}\n"},
    };
    for (const auto &[make, expected] : cases) EXPECT_EQ(WrittenText(make, {record}), expected);
}

TEST(TextWritersTest, RawTextsKeepEveryStoredByte) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    host::Record record;
    // The two halves of the text differ on purpose: in raw mode the stored bytes must come out,
    // and the word "decoded" in the output would mean that the wrong half was used.
    record.values = {host::Text{everyByte, "decoded"}};
    WriterSettings raw;
    raw.raw = true;
    // CSV keeps the bytes inside quotes, its quotes doubled.
    std::string csvField = "\"";
    for (const char c : everyByte) csvField += c == '"' ? std::string("\"\"") : std::string(1, c);
    csvField += "\"";
    EXPECT_EQ(WrittenText(MakeCsvWriter, {record}, raw), "id,\"a,b\",tab\there\r\n" + csvField + "\r\n");
    // JSON: each byte the character of its number, so Latin-1 gives it back.
    const std::string json = WrittenText(MakeJsonLinesWriter, {record}, raw);
    // Undoes the JSON string by hand, byte by byte, so that the check does not lean on a parser
    // that might repair or reject what the writer made.
    std::string latin1;
    // Starts just after the colon and opening quote of the first value. An escaped quote is
    // consumed together with its backslash, and the look at the character before matters only for
    // the closing quote. That works because the text ends in byte 0xFF; one ending in a backslash
    // would need a different test.
    for (size_t i = json.find(":\"") + 2; json[i] != '"' || json[i - 1] == '\\'; ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c == '\\') {
            const char escape = json[++i];
            const std::map<char, char> simple = {{'"', '"'}, {'\\', '\\'}, {'b', '\b'},
                                                 {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
            if (escape == 'u') {
                latin1 += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                latin1 += simple.at(escape);
            }
        } else if (c >= 0xC2) {
            // Characters U+0080 to U+00FF take two UTF-8 bytes led by 0xC2 or 0xC3. The low two
            // bits of the lead are the top of the number: 0xC3 0xBF gives 3 * 64 + 63 = 255, the
            // byte 0xFF.
            latin1 += static_cast<char>((c & 0x03) << 6 | (static_cast<unsigned char>(json[++i]) & 0x3F));
        } else {
            latin1 += static_cast<char>(c);
        }
    }
    EXPECT_EQ(latin1, everyByte);
    // U+0085 counts as a line end for some readers, which would then split one record in two, so
    // it has to appear as an escape even though JSON allows it as it is.
    EXPECT_EQ(json.find("\xC2\x85"), std::string::npos) << "NEL left unescaped";
}

TEST(TextWritersTest, ManyRecordsArriveWholeAndInOrder) {
    constexpr int kRecords = 20000;  // several times what the writers hold before writing
    std::vector<host::Record> records(kRecords);
    std::string expected = "id,\"a,b\",tab\there\r\n";
    for (int i = 0; i < kRecords; ++i) {
        // Every seventh text needs quotes, so quoted and unquoted fields both fall near the places
        // where held output is written to the file. The running number in the first column shows a
        // record lost, doubled or out of order.
        records[i].values = {int32_t{i}, AsciiText(i % 7 == 0 ? "x,y" : "row")};
        expected += std::to_string(i) + (i % 7 == 0 ? ",\"x,y\"\r\n" : ",row\r\n");
    }
    EXPECT_EQ(WrittenText(MakeCsvWriter, records), expected);
}

// Date bases that put day numbers 0 to 65535 in the years 1900 to 2079 (the
// usual base: 1900 and 2000 and their leap days), in the years 1 to 180,
// across the year 10000 and across 1 March of the year 0, where the text has
// more digits or a sign, and the extremes of the day numbers' range.
TEST(DateTextsTest, EveryDayNumberGivesTheTextOfItsCalendarDay) {
    // These are Julian day numbers. 2415020 is 31 December 1899, which makes day number 1 the
    // first of January 1900; 1721426 is 1 January of the year 1 in the Gregorian calendar carried
    // backwards.
    constexpr int32_t kDayBefore1900 = 2415020;
    constexpr int32_t kFirstDayOfYearOne = 1721426;
    constexpr int32_t kDaysToYear9950 = 3633760;
    constexpr int32_t kDaysBeforeYearZero = 20000;
    for (const int32_t base : {kDayBefore1900, kFirstDayOfYearOne, kFirstDayOfYearOne + kDaysToYear9950,
                               kFirstDayOfYearOne - kDaysBeforeYearZero, 0}) {
        // One object serves all the days of a base, so texts it may keep from earlier days are
        // tested as well as the first one asked for.
        const DateTexts dates(base);
        // Runs two days past each end of 0 to 65535, where an index kept to 16 bits would wrap
        // round and give the text of a day far away.
        for (int32_t day = -2; day <= 65537; ++day) {
            std::string expected;
            AppendIsoDate(expected, host::CalendarDateFromJulianDay(int64_t{base} + day));
            std::string text;
            dates.append(text, day);
            ASSERT_EQ(text, expected) << "base " << base << ", day " << day;
        }
    }
    // Adding two extremes leaves the range of int32_t, for example 2147483647 + 2147483647 =
    // 4294967294. The expected side adds in 64 bits, and append must arrive at the same day.
    for (const int32_t base : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        for (const int32_t day : {std::numeric_limits<int32_t>::min(), -1, 0, 65535,
                                  std::numeric_limits<int32_t>::max()}) {
            std::string expected;
            AppendIsoDate(expected, host::CalendarDateFromJulianDay(int64_t{base} + day));
            std::string text;
            DateTexts(base).append(text, day);
            ASSERT_EQ(text, expected) << "base " << base << ", day " << day;
        }
    }
}

// Texts of every length up to three words, of every byte but the ones
// sought (those next to them included, where a borrow between bytes would
// show a false match), with one sought byte at each position in turn.
TEST(ByteScanTest, FindsASoughtByteAtEveryPositionAndNoOther) {
    using Scan = ByteScan<',', '"', '\r', '\n'>;
    // The same four bytes that the scan is built for; the 252 remaining values form the texts in
    // which it must find nothing.
    const std::string sought = ",\"\r\n";
    std::string others;
    for (int byte = 0; byte < 256; ++byte) {
        if (sought.find(static_cast<char>(byte)) == std::string::npos) others += static_cast<char>(byte);
    }
    for (size_t length = 0; length <= 24; ++length) {
        // Steps of 7 over 252 bytes give 36 starting points. From length 7 on, the stretches join
        // up, so every unsought byte value occurs at each length while the test stays quick.
        for (size_t shift = 0; shift < others.size(); shift += 7) {
            std::string text;
            for (size_t i = 0; i < length; ++i) text += others[(shift + i) % others.size()];
            // Checks the unmarked text first: if it gave a false match, each of the marked texts
            // below would pass without proving anything. At length 0 this is the whole test, since
            // there is no position to mark.
            ASSERT_FALSE(Scan::anyIn(text)) << "length " << length << ", shift " << shift;
            for (size_t at = 0; at < length; ++at) {
                for (const char c : sought) {
                    std::string marked = text;
                    marked[at] = c;
                    ASSERT_TRUE(Scan::anyIn(marked)) << "length " << length << ", at " << at;
                }
            }
        }
    }
}

// A batch of the kinds of value a text format treats apart: texts that need
// quoting or escaping, an empty text, no value, numbers JSON cannot write,
// and texts the reading API marks plain (copied unscanned) beside ones it
// does not.
host::RecordBatch MixedBatch() {
    host::RecordBatch batch;
    batch.rows = 3;
    batch.columns.resize(5);
    host::ColumnValues &text = batch.columns[0];
    text.kind = host::FieldKind::Text;
    text.present = {1, 1, 0};
    // The first text holds what each format treats apart: a comma, quotes and line ends for CSV, a
    // tab and a backslash for TSV, and quotes and control characters for JSON.
    for (const std::string_view value : {std::string_view("a,\"b\"\t\\\r\n"), std::string_view("")}) {
        text.text += value;
        text.textEnds.push_back(text.text.size());
    }
    // A row without value still needs an entry. Repeating the last end gives it an empty stretch,
    // and leaving it out would put textEnds out of step with present.
    text.textEnds.push_back(text.text.size());
    text.textTraits = {host::kTextAscii, host::kTextAscii | host::kTextPlain,
                       host::kTextAscii | host::kTextPlain};
    host::ColumnValues &plain = batch.columns[4];
    plain.kind = host::FieldKind::Text;
    plain.present = {1, 1, 1};
    for (const std::string_view value : {std::string_view("plain words"), std::string_view(""),
                                         std::string_view("M\xC3\xBCller")}) {
        plain.text += value;
        plain.textEnds.push_back(plain.text.size());
    }
    // The last text has non-ASCII bytes, so it carries neither trait and has to take the scanned
    // route next to two that may be copied.
    plain.textTraits = {host::kTextAscii | host::kTextPlain, host::kTextAscii | host::kTextPlain, 0};
    host::ColumnValues &number = batch.columns[1];
    number.kind = host::FieldKind::Number;
    number.present = {1, 1, 0};
    // The infinity makes JSON fall back to null. The closing 0 only fills the place of the row
    // that present marks as having no value, as the zeros in the date and integer columns do.
    number.numbers = {0.1, std::numeric_limits<double>::infinity(), 0};
    host::ColumnValues &date = batch.columns[2];
    date.kind = host::FieldKind::Date;
    date.present = {1, 0, 1};
    date.integers = {1, 0, 65535};
    host::ColumnValues &integer = batch.columns[3];
    integer.kind = host::FieldKind::Integer;
    integer.present = {0, 1, 1};
    integer.integers = {0, -7, 2147483647};
    batch.info.resize(batch.rows);
    for (size_t row = 0; row < batch.rows; ++row) {
        // Numbers count from 1, while the row index counts from 0. The slot offsets go down by 24
        // from row to row, 8192, 8168 and 8144, so a location taken from the wrong row shows.
        batch.info[row].number = row + 1;
        batch.info[row].blockOffset = 4096;
        batch.info[row].slotOffset = 8192 - 24 * static_cast<int64_t>(row);
    }
    return batch;
}

// The same rows come out the same one by one, in runs, and without the
// traits that let plain texts be copied unscanned.
TEST(TextWritersTest, BatchRowsComeOutTheSameHoweverTheyAreHandedOver) {
    constexpr int32_t kDateBase = 2415020;
    const host::RecordBatch batch = MixedBatch();
    host::RecordBatch untraited = batch;
    // With no traits the writers have to look at each text, which makes this copy the yardstick
    // for the others.
    for (host::ColumnValues &column : untraited.columns) column.textTraits.clear();
    const DateTexts dates(kDateBase);
    const std::vector<std::string> columns = {"t", "n", "d", "i", "p"};
    const std::vector<std::string> located = {"t", "n", "d", "i", "p", "_record", "_block", "_offset"};
    WriterSettings nullText;
    nullText.nullText = "-";
    WriterSettings raw;
    raw.raw = true;
    const std::tuple<WriterFactory, WriterSettings> formats[] = {
        {MakeCsvWriter, {}}, {MakeCsvWriter, nullText}, {MakeTsvWriter, {}},
        {MakeTsvWriter, nullText}, {MakeJsonLinesWriter, {}}, {MakeJsonLinesWriter, raw},
        {MakePgsqlWriter, {}}, {MakePgsqlWriter, raw},
    };
    // One flat list, row after row, with kLocationColumnCount integers for each. The spans handed
    // to the writers below are windows into it.
    std::vector<int32_t> location;
    for (size_t row = 0; row < batch.rows; ++row) {
        const host::RowInfo &info = batch.info[row];
        const auto integers = LocationIntegers(info.number, info.blockOffset, info.slotOffset);
        location.insert(location.end(), integers.begin(), integers.end());
    }
    for (const auto &[make, settings] : formats) {
        for (const bool withLocation : {false, true}) {
            const std::vector<std::string> &names = withLocation ? located : columns;
            const size_t perRow = withLocation ? kLocationColumnCount : 0;
            // Without location columns both the span and perRow are empty, so the products of row
            // and perRow below are 0 and the subspans stay valid.
            const std::span<const int32_t> extra(location.data(),
                                                 withLocation ? location.size() : 0);
            const auto inOneRun = [&](const host::RecordBatch &rows) {
                return WrittenThrough(make, settings, names, [&](RecordWriter &writer) {
                    writer.writeRows(BatchRows{rows, 0, rows.rows, dates, extra, perRow});
                });
            };
            const std::string scanned = inOneRun(untraited);
            const std::string oneByOne =
                WrittenThrough(make, settings, names, [&](RecordWriter &writer) {
                    for (size_t row = 0; row < batch.rows; ++row) {
                        // A single row gets only its own integers: row 2 starts at 2 * perRow and
                        // takes perRow of them.
                        writer.writeRow(
                            BatchRow{batch, row, dates, extra.subspan(row * perRow, perRow)});
                    }
                });
            // The same rows in runs of one call each, split after the first row.
            const std::string inRuns =
                WrittenThrough(make, settings, names, [&](RecordWriter &writer) {
                    const size_t split = std::min<size_t>(1, batch.rows);
                    writer.writeRows(
                        BatchRows{batch, 0, split, dates, extra.first(split * perRow), perRow});
                    // The rows are counted from the start of the batch, but the location integers
                    // from the start of the run. The second run therefore begins at row `split`
                    // with a span whose first integers belong to that row; passing the whole span
                    // would give it the first row's location.
                    writer.writeRows(BatchRows{batch, split, batch.rows, dates,
                                               extra.subspan(split * perRow), perRow});
                });
            EXPECT_EQ(inOneRun(batch), scanned) << "location " << withLocation;
            EXPECT_EQ(oneByOne, scanned) << "location " << withLocation;
            EXPECT_EQ(inRuns, scanned) << "location " << withLocation;
            // Equal outputs could also be equally empty, so this looks for a real value: day
            // number 1 on this base is 1900-01-01.
            EXPECT_NE(scanned.find("1900-01-0"), std::string::npos) << scanned;
        }
    }
}

// A batch of one text column: each row's text, or no value where it has
// none, with the traits given.
host::RecordBatch OneTextColumn(const std::vector<std::optional<std::string>> &texts,
                                const std::vector<uint8_t> &traits) {
    // The traits must come one for each text, in the same order, as nothing here fills them up. A
    // text of nullopt adds no bytes but still gets an end, so the columns stay aligned.
    host::RecordBatch batch;
    batch.rows = texts.size();
    batch.columns.resize(1);
    host::ColumnValues &column = batch.columns[0];
    column.kind = host::FieldKind::Text;
    for (const std::optional<std::string> &text : texts) {
        column.present.push_back(text.has_value() ? 1 : 0);
        column.text += text.value_or("");
        column.textEnds.push_back(column.text.size());
    }
    column.textTraits = traits;
    batch.info.resize(batch.rows);
    return batch;
}

// A line with nothing in it would read as no record: a batch row whose one
// field writes nothing (no value, an empty text) goes out as the format's
// blank record, whichever the record end's length.
TEST(TextWritersTest, ABatchRowThatWritesNothingIsTheFormatsBlankRecord) {
    constexpr uint8_t kPlain = host::kTextAscii | host::kTextPlain;
    // No value, an empty text and a real text in turn. In CSV the first two both become a pair of
    // quotes and cannot be told apart in a table of one column; TSV still has its marker for the
    // first and leaves an empty line for the second.
    const host::RecordBatch batch = OneTextColumn({std::nullopt, "", "x"}, {kPlain, kPlain, kPlain});
    const DateTexts dates(0);
    const std::tuple<WriterFactory, std::string> cases[] = {
        {MakeCsvWriter, "only\r\n\"\"\r\n\"\"\r\nx\r\n"},
        {MakeTsvWriter, "only\n\\N\n\nx\n"},
    };
    for (const auto &[make, expected] : cases) {
        const std::string asRows = WrittenThrough(make, {}, {"only"}, [&](RecordWriter &writer) {
            writer.writeRows(BatchRows{batch, 0, batch.rows, dates, {}, 0});
        });
        EXPECT_EQ(asRows, expected);
    }
}

// Rows whose texts together pass the room a run of lines is given at once
// go out a row at a time, each text whole and quoted where it needs it.
TEST(TextWritersTest, BatchRowsOfLongTextsGoOutWhole) {
    constexpr uint8_t kPlain = host::kTextAscii | host::kTextPlain;
    // The three texts come to 110001 bytes. The comma that calls for quotes is the last byte of
    // the middle one, so a scan that gave up early would leave that field unquoted.
    const std::string plain(40000, 'p');
    const std::string quoted = std::string(30000, 'q') + ",";
    const host::RecordBatch batch =
        OneTextColumn({plain, quoted, plain}, {kPlain, host::kTextAscii, kPlain});
    const DateTexts dates(0);
    const std::string csv = WrittenThrough(MakeCsvWriter, {}, {"long"}, [&](RecordWriter &writer) {
        writer.writeRows(BatchRows{batch, 0, batch.rows, dates, {}, 0});
    });
    EXPECT_EQ(csv, "long\r\n" + plain + "\r\n\"" + quoted + "\"\r\n" + plain + "\r\n");
}

// A row that goes out changed: a copy of the batch's row with its damaged
// values without value (listed as the copy's) and its NULs as --nul has
// them; the rest as read, the text that held no NUL with its traits.
TEST(ChangedRowsTest, ARowGoesOutWithItsDamagedValuesEmptyAndItsNulsRewritten) {
    host::Record clean;
    clean.number = 1;
    clean.values = {AsciiText("x"), AsciiText("y"), int32_t{1}, host::CalendarDate{2000, 1, 1},
                    AsciiText("z")};
    host::Record damaged;
    damaged.number = 2;
    damaged.blockOffset = 4096;
    // The length is passed because a string made from the literal alone would end at its first NUL
    // and lose the case under test.
    damaged.values = {AsciiText(std::string("a\0b\0", 4)), AsciiText("lost"), int32_t{7},
                      host::CalendarDate{2017, 12, 11}, AsciiText("kept")};
    damaged.damage.resize(damaged.values.size());
    damaged.damage[1] = {host::Damage::TextPastEnd, 100};
    damaged.damage[2] = {host::Damage::TextPastEnd, 200};
    // The count has to agree with the entries set in `damage`, which holds one entry for each
    // field, damaged or not.
    damaged.damagedValues = 2;
    host::RecordBatch batch = testrows::BatchOfRecords({clean, damaged});
    batch.columns[4].textTraits = {host::kTextAscii | host::kTextPlain,
                                   host::kTextAscii | host::kTextPlain};
    const DateTexts dates(testrows::kRecordRowsDateBase);
    ChangedRows changed;
    changed.clear();
    // The first row goes in without damage entries and with the default policy, so the second
    // lands at index 1 of the copy and the test can see that adding it left the first alone.
    changed.add(batch, 0, {}, NulPolicy{}, dates);
    const BatchRows rows =
        changed.add(batch, 1, EntriesOfRow(batch.damaged, 1),
                    NulPolicy{NulPolicy::Action::Replace, "\xE2\x90\x80"}, dates);
    const host::RecordBatch &copy = changed.batch();
    // The returned rows refer to the batch inside `changed` and not to the one read, so `changed`
    // has to live until they are written. They cover just the row added, 1 up to but not including
    // 2.
    ASSERT_EQ(&rows.batch, &copy);
    ASSERT_EQ(rows.first, 1u);
    ASSERT_EQ(rows.end, 2u);
    EXPECT_EQ(copy.info[1].number, 2u);
    EXPECT_EQ(copy.info[1].blockOffset, 4096);
    ASSERT_EQ(rows.damaged.size(), 2u);
    // The entries name rows by their place in the copy, since a writer looks them up against the
    // batch it is handed.
    EXPECT_EQ(rows.damaged[0].row, 1u);
    EXPECT_EQ(rows.damaged[0].field, 1u);
    EXPECT_EQ(rows.damaged[1].field, 2u);
    EXPECT_EQ(rows.damaged[1].damage.offset, 200);
    EXPECT_EQ(copy.columns[0].textAt(1),
              "a\xE2\x90\x80"
              "b\xE2\x90\x80");
    // The replacement adds bytes beyond ASCII, so the plain trait set for the old text would now
    // be untrue and could send the new one past the scan.
    EXPECT_EQ(copy.columns[0].textTraits[1] & host::kTextPlain, 0);
    EXPECT_EQ(copy.columns[4].textTraits[1], host::kTextAscii | host::kTextPlain);
    // A damaged value must lose its text as well as its present flag; otherwise the bytes read
    // past the damage would stay in the copy.
    EXPECT_EQ(copy.columns[1].present[1], 0);
    EXPECT_EQ(copy.columns[1].textAt(1), "");
    EXPECT_EQ(copy.columns[2].present[1], 0);
    EXPECT_EQ(copy.columns[3].present[1], 1);
    EXPECT_EQ(copy.columns[0].textAt(0), "x");  // the row before, as it was
    const std::string csv = WrittenThrough(MakeCsvWriter, {}, {"a", "b", "c", "d", "e"},
                                           [&](RecordWriter &writer) { writer.writeRows(rows); });
    EXPECT_EQ(csv,
              "a,b,c,d,e\r\na\xE2\x90\x80"
              "b\xE2\x90\x80,,,2017-12-11,kept\r\n");
}

// What --on-damage makes of a row with damaged values, and what it reports.
TEST(DamageHandlingTest, EachPolicyDecidesTheRowAndEveryDamagedValueIsReported) {
    // One object serves as both sinks but keeps two lists, so the messages for the user and the
    // lines of the damage report can be counted apart.
    struct Messages final : MessageSink, LineSink {
        void message(const std::string &text) override { lines.push_back(text); }
        void add(const std::string &line) override { report.push_back(line); }
        std::vector<std::string> lines;
        std::vector<std::string> report;
    };
    host::Record clean;
    clean.number = 1;
    clean.values = {AsciiText("x"), AsciiText("y")};
    host::Record damaged;
    damaged.number = 2;
    damaged.values = {AsciiText("x"), AsciiText("y")};
    damaged.damage.resize(2);
    damaged.damage[1] = {host::Damage::TextPastEnd, 0x1B58};
    damaged.damagedValues = 1;
    const host::RecordBatch batch = testrows::BatchOfRecords({clean, damaged});
    const std::vector<std::string> columns = {"A", "B"};
    const std::string input = "in.rfx";  // DamageHandling keeps a reference
    const std::pair<OnDamage, RecordFate> cases[] = {{OnDamage::Mark, RecordFate::Write},
                                                     {OnDamage::Skip, RecordFate::Leave},
                                                     {OnDamage::Stop, RecordFate::Stop}};
    for (const auto &[policy, fate] : cases) {
        Messages messages;
        // A new object for each policy starts the counts at 0. Being declared after `messages`, it
        // is also destroyed before the sinks it points to.
        DamageHandling damage(input, input, columns, policy, messages, &messages);
        // A row without damage entries is written under each policy, including Stop.
        EXPECT_EQ(damage.take(batch, 0, EntriesOfRow(batch.damaged, 0)), RecordFate::Write);
        EXPECT_EQ(damage.take(batch, 1, EntriesOfRow(batch.damaged, 1)), fate);
        // The counts go up even when the row is skipped or ends the run, so a summary can state
        // the damage found and not just the damage written.
        EXPECT_EQ(damage.damagedValues(), 1u);
        EXPECT_EQ(damage.damagedRecords(), 1u);
        ASSERT_FALSE(messages.lines.empty());
        // rfind with position 0 tests whether the line starts with this text. Only the place is
        // fixed: the record by its number, the column by its name and the offset in hex; the
        // wording after it is left open.
        EXPECT_EQ(messages.lines[0].rfind("in.rfx: record 2, column B, offset 0x1B58: ", 0), 0u)
            << messages.lines[0];
        // Stop adds a second message to the one about the value, while the report below gets one
        // line for the value under each policy.
        EXPECT_EQ(messages.lines.size(), policy == OnDamage::Stop ? 2u : 1u);
        ASSERT_EQ(messages.report.size(), 1u);
        EXPECT_NE(messages.report[0].find("\"record\":2"), std::string::npos) << messages.report[0];
    }
}

// PostgreSQL writes years before 1 with "BC" and past 9999 without a sign.
TEST(TextWritersTest, PsqlSpellsDatesOfAnyYearAsPostgresReadsThem) {
    host::RecordBatch batch;
    batch.rows = 3;
    batch.columns.resize(1);
    batch.columns[0].kind = host::FieldKind::Date;
    batch.columns[0].present = {1, 1, 1};
    // Three day numbers that each base shifts to other years, so one batch serves all the cases.
    batch.columns[0].integers = {1, 400, 65535};
    batch.info.resize(batch.rows);
    // Julian days: 4713 BC, the years 0 and 1, past the year 9999.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "4714-11-25 BC\n4713-12-28 BC\n4534-04-30 BC\n"},
        {1721000, "0002-11-03 BC\n0001-12-06 BC\n0179-04-07\n"},
        {5373400, "9999-10-09\n10000-11-11\n10179-03-13\n"},
    };
    for (const auto &[dateBase, expected] : cases) {
        const DateTexts dates(dateBase);
        const std::string written =
            WrittenThrough(MakePgsqlWriter, {}, {"d"}, [&](RecordWriter &writer) {
                writer.writeRows(BatchRows{batch, 0, batch.rows, dates, {}, 0});
            });
        // The rows stand between the COPY statement and the line with a backslash and a full stop.
        // "FROM stdin;" with its line end is 12 characters, so adding 12 to where it starts gives
        // the first byte of data.
        const size_t data = written.find("FROM stdin;\n") + 12;
        EXPECT_EQ(written.substr(data, written.find("\\.") - data), expected) << dateBase;
    }
}

TEST(ValueTextTest, ColumnNamesAreDistinctWhateverTheCase) {
    std::vector<host::FieldDefinition> fields(9);
    // Names are settled in field order, so an early repeat can take a later field's name: "NAME"
    // becomes "NAME_2" and the real "name_2" has to become "name_2_2". Line ends turn into spaces
    // and the edges are trimmed, which makes "Name " a repeat too, and a name with nothing left is
    // called after its position, as in "field_3".
    const char *names[] = {"Name", "NAME", "", "name_2", "Name", "x", " two\r\nlines\t", " \t ", "Name "};
    for (size_t i = 0; i < fields.size(); ++i) fields[i].nameUtf8 = names[i];
    EXPECT_EQ(UniqueColumnNames(fields),
              (std::vector<std::string>{"Name", "NAME_2", "field_3", "name_2_2", "Name_3", "x",
                                        "two  lines", "field_8", "Name_4"}));
}

TEST(ReporterTest, TheProgressLineCountsInTheRightNumberAndEstimatesOnceItCan) {
    struct Case {
        size_t done, files;
        uint64_t records, bytes, total;
        double seconds;
        const char *current, *expected;
    };
    // Units are powers of 1000 and the percentage is cut, not rounded: 12.3 of 45.6 is 26.97% and
    // shows as 26%. At 2 seconds the rate is 6.15 MB/s, and the 33.3 MB left take 5.4 seconds,
    // shown as 6. With no total the byte part is missing, at 0.1 seconds the rate is, and bytes
    // beyond the total count as the total.
    const Case cases[] = {
        {0, 1, 1, 0, 0, 0, "a.rfx", "0 of 1 file, 1 record: a.rfx"},
        {1, 2, 2, 500, 1000, 0.1, "", "1 of 2 files, 2 records, 500 B of 1.0 KB (50%)"},
        {3, 10, 120000, 12'300'000, 45'600'000, 2, "b.rfx",
         "3 of 10 files, 120000 records, 12.3 MB of 45.6 MB (26%), 6.2 MB/s, 6 s left: b.rfx"},
        {0, 1, 9, 1'000'000, 90'000'000, 10, "", "0 of 1 file, 9 records, 1.0 MB of 90.0 MB (1%), "
                                                 "100.0 KB/s, 14 min 50 s left"},
        {1, 1, 5, 2000, 1000, 1, "", "1 of 1 file, 5 records, 1.0 KB of 1.0 KB (100%), 1.0 KB/s, 0 s left"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Reporter::ProgressText(c.done, c.files, c.records, c.bytes, c.total, c.seconds, c.current),
                  c.expected);
    }
}

TEST(ReporterTest, AProgressLineTooWideLosesWholePartsFromTheRight) {
    // The parts are made once and fitted to each width, so the cases differ only in what is left
    // out.
    const std::vector<std::string> parts = Reporter::ProgressParts(
        3, 10, 120000, 12'300'000, 45'600'000, 2, "b.rfx (writing the workbook)");
    // A line stays one column short of the width. Up to "6 s left" it has 84 characters, so it
    // fits a width of 85 but not 84, where the estimate is dropped as a whole and no part is cut
    // in the middle.
    const std::pair<size_t, std::string> cases[] = {
        {200, "rfxdump: 3 of 10 files, 120000 records, 12.3 MB of 45.6 MB (26%), 6.2 MB/s, 6 s left: "
              "b.rfx (writing the workbook)"},
        {85, "rfxdump: 3 of 10 files, 120000 records, 12.3 MB of 45.6 MB (26%), 6.2 MB/s, 6 s left"},
        {84, "rfxdump: 3 of 10 files, 120000 records, 12.3 MB of 45.6 MB (26%), 6.2 MB/s"},
        {80, "rfxdump: 3 of 10 files, 120000 records, 12.3 MB of 45.6 MB (26%), 6.2 MB/s"},
        {40, "rfxdump: 3 of 10 files, 120000 records"},
        {23, "rfxdump: 3 of 10 files"},
        {12, "rfxdump: 3 "},  // not even the first part fits: cut
    };
    for (const auto &[width, line] : cases) {
        EXPECT_EQ(Reporter::FittedLine(parts, width), line) << width;
        EXPECT_LT(line.size(), width);
    }
}

TEST(JsonStringTest, EscapesWhatJsonRequiresAndRepairsBrokenUtf8) {
    // Each byte that is not part of valid UTF-8 becomes one U+FFFD of its own, so the three bytes
    // of a surrogate give three of them and the length of the damage stays visible. A slash needs
    // no escape and gets none.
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
        // line ends for readers that split on more than LF
        {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9", R"("a\u0085b\u2028c\u2029")"},
    };
    for (const auto &[text, json] : cases) {
        std::string out;
        AppendJsonString(out, text);
        EXPECT_EQ(out, json);
    }
}

// What a message line may show of a name: printable characters as they
// are, every control character and stray byte as \xHH.
TEST(Utf8TextTest, PrintableTextEscapesWhatCouldBreakOrDrawOnALine) {
    // A C1 control such as U+009B can start a terminal sequence just as ESC can, so both of its
    // bytes are shown in hex, while the no-break space right above that range stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC.rfx", "caf\xC3\xA9 \xE2\x82\xAC.rfx"},
        {"a\nb\rc\td\x1B[2K\x7F", "a\\x0Ab\\x0Dc\\x09d\\x1B[2K\\x7F"},
        {"csi\xC2\x9B" "2J nel\xC2\x85 nbsp\xC2\xA0", "csi\\xC2\\x9B" "2J nel\\xC2\\x85 nbsp\xC2\xA0"},
        {"a\xFE\xFF\xC3", "a\\xFE\\xFF\\xC3"},
        {std::string("nul\0", 4), "nul\\x00"},
    };
    for (const auto &[text, shown] : cases) EXPECT_EQ(PrintableText(text), shown);
    EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(IsValidUtf8("a\xFE"));
    // The length is given so that the byte after the NUL counts too: the four bytes become 61, fe,
    // 00 and 39, in lower case and without separators.
    EXPECT_EQ(HexBytes(std::string("a\xFE\0" "9", 4)), "61fe0039");
    // Each byte becomes the character with its number, whatever the text's encoding: 0xFE becomes
    // U+00FE, two bytes in UTF-8.
    EXPECT_EQ(BytesAsCharacters("A\xFE\x80"), "A\xC3\xBE\xC2\x80");
}

TEST(SqlTextTest, IdentifiersStayOneQuotedName) {
    // A quote inside the name is doubled, which keeps it part of the name. In the third case the
    // text after the quote would otherwise run as SQL of its own. An empty name still gives a pair
    // of quotes, so the statement around it keeps its shape.
    EXPECT_EQ(QuotedIdentifier("NAME"), "\"NAME\"");
    EXPECT_EQ(QuotedIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuotedIdentifier("x\"); DROP TABLE t; --"), "\"x\"\"); DROP TABLE t; --\"");
    EXPECT_EQ(QuotedIdentifier(""), "\"\"");
}

TEST(OptionsTest, AcceptsEveryOptionInItsForms) {
    // Mixes the ways to give a value: after an equals sign, as the next argument, and for long and
    // short names alike.
    auto parsed = ParseOptions({"--format=tsv", "-o", "out.tsv", "--encoding", "CP850",
                                "--null=NULL", "--filter", "f.so", "-j", "4", "-q", "in.rfx"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->format->name, "tsv");
    EXPECT_EQ(parsed->output, "out.tsv");
    EXPECT_EQ(parsed->encoding, "CP850");
    EXPECT_EQ(parsed->nullText, "NULL");
    EXPECT_EQ(parsed->filterPath, "f.so");
    EXPECT_EQ(parsed->jobs, 4u);
    EXPECT_TRUE(parsed->quiet);
    EXPECT_EQ(parsed->inputs, std::vector<std::string>{"in.rfx"});

    // After "--" each argument is an input, even one that starts with a dash. The alias "json"
    // leads to the format whose own name is "jsonl".
    auto dashed = ParseOptions({"--schema", "-f", "json", "--", "-odd name.rfx"});
    ASSERT_TRUE(dashed.ok()) << dashed.error().message;
    EXPECT_TRUE(dashed->schema);
    EXPECT_EQ(dashed->format->name, "jsonl");
    EXPECT_EQ(dashed->inputs, std::vector<std::string>{"-odd name.rfx"});

    // Short options bundle, and a short option's value may follow it directly.
    auto bundled = ParseOptions({"-qV"});
    ASSERT_TRUE(bundled.ok()) << bundled.error().message;
    EXPECT_TRUE(bundled->quiet && bundled->version);
    // A lone "-" is taken as an input and not as an option, and it keeps its place before the file
    // name.
    auto attached = ParseOptions({"-fjsonl", "-j8", "-dout", "-", "b.rfx"});
    ASSERT_TRUE(attached.ok()) << attached.error().message;
    EXPECT_EQ(attached->format->name, "jsonl");
    EXPECT_EQ(attached->jobs, 8u);
    EXPECT_EQ(attached->outputDir, "out");
    EXPECT_EQ(attached->inputs, (std::vector<std::string>{"-", "b.rfx"}));
}

TEST(OptionsTest, TheReadmeHoldsTheHelpAsItIs) {
    std::ifstream in(std::string(ZAZID_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    // If the file cannot be opened the text is empty, and the check for the marker below reports
    // it.
    const std::string text = readme.str();
    const std::string marker = "<!-- rfxdump --help (a test keeps this copy equal to the program's) -->\n```text\n";
    const size_t start = text.find(marker);
    ASSERT_NE(start, std::string::npos) << "README.md has no copy of rfxdump --help";
    const size_t from = start + marker.size();
    // The copy ends at the first closing fence, so the help text must not contain such a line
    // itself. The final line end of the help comes before the fence and is compared too.
    const size_t end = text.find("```\n", from);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(text.substr(from, end - from), HelpText())
        << "README.md's copy of rfxdump --help differs from the program's: paste the new one in";
}

TEST(OptionsTest, EveryFormatInTheTableIsReachableByEachOfItsNames) {
    for (const OutputFormat &format : OutputFormats()) {
        // Gathers each way to name the format: its aliases, its own name, that name in capitals
        // and with only its first letter in capitals.
        std::vector<std::string> names(format.aliases.begin(), format.aliases.end());
        names.emplace_back(format.name);
        // In any case: "-f CSV", "-f Csv".
        std::string upper(format.name);
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(upper);
        names.push_back(upper.substr(0, 1) + std::string(format.name.substr(1)));
        for (const std::string &name : names) {
            // The output directory is there for formats such as sqlite, which are refused when
            // they would have to write to standard output.
            auto parsed = ParseOptions({"-f", name, "-d", "out", "a.rfx"});
            ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.error().message;
            // Compares addresses: the parsed options point to the entry in the table itself, so
            // two entries with equal contents could not be mistaken for each other.
            EXPECT_EQ(parsed->format, &format) << name;
            EXPECT_EQ(OutputExtension(*parsed), format.extension);
        }
        const std::string help = HelpText();
        // Searching from a line start and the indent finds the format's own entry in the help, and
        // not a mention of its name elsewhere.
        const size_t listed = help.find("\n                         " + std::string(format.name));
        EXPECT_NE(listed, std::string::npos) << format.name << " is missing from --help";
        // The description has to come directly after the first colon that follows the name. Its
        // first 20 characters are enough to tell it, and the search does not depend on where the
        // help breaks the line.
        EXPECT_EQ(help.find(std::string(format.description).substr(0, 20), listed),
                  help.find(": ", listed) + 2)
            << format.name;
    }
}

TEST(OptionsTest, MaxOutputTakesBytesOrKilobytesMegabytesAndGigabytes) {
    // The suffixes count in powers of 1024, in either case of letter: 64K is 65536 bytes. The last
    // value is built in 64 bits, as 2 << 30 is 2147483648 and would overflow an int.
    const std::pair<const char *, uint64_t> cases[] = {
        {"0", 0}, {"500000", 500000}, {"64K", 64 << 10}, {"100m", 100 << 20},
        {"2G", uint64_t{2} << 30}};
    for (const auto &[text, bytes] : cases) {
        auto parsed = ParseOptions({"--max-output", text, "-d", "out", "a.rfx"});
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
        EXPECT_EQ(parsed->maxOutput, bytes) << text;
    }
}

TEST(OptionsTest, RefusesWrongCommandLinesWithAReason) {
    // Each message is matched as a part of the real one, so the wording around it may change. Some
    // rows pin down which argument is blamed, as "-qx" must name "-x" and not the bundle.
    // 20000000000G is about 2.1 * 10^19 bytes, more than 64 bits can hold, and must be refused
    // instead of wrapping to a small limit.
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{}, "no input file"},
        {{"--bogus", "a"}, "--bogus"},
        {{"-x", "a"}, "-x"},
        {{"-qx", "a"}, "-x"},
        {{"-qo"}, "--output: 1 required FILE missing"},
        {{"-o", "x", "-o", "y", "a"}, "--output: At Most 1"},
        {{"--on-damage=bogus", "a"}, "bogus not in {mark,skip,stop}"},
        {{"--format", "xml", "a"}, "unknown format \"xml\""},
        {{"--jobs", "0", "a"}, "--jobs"},
        {{"--jobs", "3x", "a"}, "--jobs"},
        {{"--jobs", "257", "a"}, "--jobs"},
        {{"a", "--output"}, "--output"},
        {{"--schema=yes", "a"}, "schema"},
        {{"-e", "", "a"}, "--encoding needs a name"},
        {{"-e=", "a"}, "--encoding needs a name"},
        {{"-e", "NO-SUCH", "a"}, "unknown encoding \"NO-SUCH\""},
        {{"--schema", "-f", "tsv", "a"}, "--schema has no meaning for -f tsv"},
        {{"-", "-", "-d", "x"}, "standard input"},
        {{"-o", "x", "-d", "y", "a"}, "not both"},
        {{"-o", "x", "a", "b"}, "-o FILE takes one input"},
        {{"-f", "sqlite", "a"}, "give -o FILE or --output-dir DIR"},
        {{"-f", "sqlite", "-o", "-", "a"}, "give -o FILE or --output-dir DIR"},
        {{"a", "b"}, "several inputs need --output-dir"},
        {{"--max-output", "12X", "-o", "x", "a"}, "--max-output takes a size in bytes"},
        {{"--max-output", "K", "-o", "x", "a"}, "--max-output takes a size in bytes"},
        {{"--max-output", "-1", "-o", "x", "a"}, "--max-output takes a size in bytes"},
        {{"--max-output", "20000000000G", "-o", "x", "a"}, "--max-output takes a size"},
        {{"--max-output", "1M", "a"}, "not standard output"},
        {{"--max-output", "1M", "-f", "sqlite", "--append", "-o", "x", "a"}, "--append"},
        {{"--max-output", "1M", "-f", "sqlite", "-o", "x", "a", "b"}, "several inputs"},
        {{"--null", "0", "a"}, "how a number or a date is written"},
        {{"--null", "-1.5", "a"}, "how a number or a date is written"},
        {{"--null", "1e+21", "a"}, "how a number or a date is written"},
        {{"--null", "NaN", "-f", "tsv", "a"}, "how a number or a date is written"},
        {{"--null", "-inf", "a"}, "how a number or a date is written"},
        {{"--null", "2017-12-11", "a"}, "how a number or a date is written"},
        {{"--null", "", "-f", "tsv", "a"}, "how an empty text is written"},
        {{"--spreadsheet-safe", "-f", "jsonl", "a"}, "--spreadsheet-safe is for CSV and TSV"},
        {{"--spreadsheet-safe", "--check", "a"}, "--check writes no output"},
        {{"--resume", "-d", "x", "a"}, "--resume goes with -d DIR and --manifest FILE"},
        {{"--resume", "--manifest", "m", "-o", "x", "a"}, "--resume goes with -d DIR"},
    };
    for (const auto &[arguments, message] : cases) {
        auto parsed = ParseOptions(arguments);
        // ASSERT, because error() is read in the lines below and there is no error to read if the
        // arguments were accepted.
        ASSERT_FALSE(parsed.ok()) << message;
        EXPECT_NE(parsed.error().message.find(message), std::string::npos)
            << parsed.error().message;
        // The code, not the message, makes the exit status 2.
        EXPECT_EQ(parsed.error().code, host::ErrorCode::Usage) << message;
    }
    // Help needs no input file, and a schema of several inputs needs no output directory, so the
    // rules about both must not apply here.
    EXPECT_TRUE(ParseOptions({"--help"}).ok());
    EXPECT_TRUE(ParseOptions({"--schema", "a", "b"}).ok());
    // Markers no number or date is written as, and an empty one where CSV
    // tells it from the empty text.
    for (const char *marker : {"NULL", "-", "1.50", "nan", "2017-1-1", "\\N"}) {
        // Only the exact spelling the writers use is refused: "1.50" passes because that number is
        // written 1.5, and "nan" because it is written NaN.
        EXPECT_TRUE(ParseOptions({"--null", marker, "-f", "tsv", "a"}).ok()) << marker;
    }
    // CSV writes an empty text as a pair of quotes, so an empty marker stays distinct there,
    // whereas TSV leaves both empty.
    EXPECT_TRUE(ParseOptions({"--null", "", "a"}).ok());
}

}  // namespace
}  // namespace zazid::rfxdump

namespace zazid::rfxdump {
namespace {

// A pipe whose writer sends `count` bytes (forever when absent), then closes.
class FedPipe {
public:
    explicit FedPipe(std::optional<size_t> count) {
        // Without this, writing after the read end is closed would end the whole test program by a
        // signal. The setting holds for the process and is not put back.
        signal(SIGPIPE, SIG_IGN);  // the endless writer stops at EPIPE
        // Throws before the thread is started, so a failed pipe leaves no thread behind that would
        // have to be joined.
        if (pipe(ends_) != 0) throw std::runtime_error("pipe");
        // The writing needs a thread of its own: a pipe holds a limited amount, and a writer on
        // the reading thread would block once it is full.
        writer_ = std::thread([this, count] {
            const std::vector<uint8_t> piece(4096, 0x5A);
            // Without a count, `left` starts at the largest value and is not reduced below, so
            // only a failed write ends the loop.
            size_t left = count.value_or(SIZE_MAX);
            while (left > 0) {
                const ssize_t put = write(ends_[1], piece.data(), std::min(left, piece.size()));
                if (put <= 0) break;
                // Subtracts what was really written, since write may take less than it was
                // offered.
                if (count) left -= static_cast<size_t>(put);
            }
            // The reader sees the end of the stream only once the write end is closed, so the
            // thread closes it as soon as it has sent everything.
            close(ends_[1]);
        });
    }
    ~FedPipe() {
        // The order matters: closing the read end makes a blocked or endless write fail, which
        // ends the thread. Joining first would wait for good on a writer that has nobody to read
        // from it.
        close(ends_[0]);
        writer_.join();
    }
    int readEnd() const { return ends_[0]; }

private:
    int ends_[2] = {-1, -1};
    std::thread writer_;
};

TEST(StreamInputTest, AStreamIsReadWholeUpToTheLimitAndRefusedPastIt) {
    constexpr uint64_t kMost = 300'000;  // past the first room, which doubles
    // Exactly the limit must pass and one byte more must fail, which an error by one in either
    // direction would break. The endless stream shows that the reader gives up at the limit
    // without waiting for an end that does not come.
    const std::pair<std::optional<size_t>, bool> cases[] = {
        {0, true}, {1000, true}, {kMost, true}, {kMost + 1, false}, {std::nullopt, false}};
    for (const auto &[count, whole] : cases) {
        FedPipe fed(count);
        const auto bytes = ReadStream(fed.readEnd(), "the pipe", kMost);
        ASSERT_EQ(bytes.ok(), whole) << count.value_or(0);
        if (whole) {
            EXPECT_EQ(bytes->size(), *count);
            // Counting the fill byte shows that the content survived as the buffer grew; the size
            // alone would be right even with stretches left at zero.
            EXPECT_EQ(std::count(bytes->begin(), bytes->end(), 0x5A), static_cast<long>(*count));
        } else {
            EXPECT_EQ(bytes.error().message,
                      "the pipe: holds more than 300000 bytes, the most a database file can "
                      "hold; not read further");
            // What --check says after the input's own name.
            EXPECT_EQ("the pipe: " + bytes.error().messageAfter("the pipe"), bytes.error().message);
        }
    }
}

}  // namespace
}  // namespace zazid::rfxdump
