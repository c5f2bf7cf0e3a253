// Field values as text, shared by the output formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zazid/host/field_definition.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/value.h"
#include "conversion/date_texts.h"

namespace zazid::rfxdump {

// The shortest decimal that reads back to the same double, laid out as
// ECMAScript's Number-to-String does: fixed from 0.000001 up to below 1e21
// ("100000", "0.1"), exponent form beyond ("1e-7", "1e+21"); except that
// -0 keeps its sign ("-0") and every magnitude from 2^53 on has exponent
// form ("9.007199254740992e+15"), so no reader takes it for an integer.
// NaN, inf and -inf as those words.
std::string FormatNumber(double number);

// The same texts as FormatNumber, host::FormatIsoDate and std::to_string,
// appended to out without a string of their own.
void AppendNumber(std::string &out, double number);
void AppendIsoDate(std::string &out, const host::CalendarDate &date);
void AppendInteger(std::string &out, int32_t integer);

// Room enough for WriteNumber's text of any double, and for any text
// WriteColumnNumber writes.
inline constexpr size_t kMostNumberTextSize = 32;
inline constexpr size_t kMostValueTextSize = 32;
// AppendNumber's and AppendInteger's texts written at `at` (room for
// kMostNumberTextSize characters); each returns the end of what it wrote.
char *WriteNumber(char *at, double number);
char *WriteInteger(char *at, int32_t integer);

// The text of row's value in a number, date or integer column: a number
// as WriteNumber, a date as YYYY-MM-DD from `dates`, an integer in decimal.
// Nothing for a row without a value. WriteColumnNumber needs room for
// kMostValueTextSize characters at `at` and returns the end of its text.
inline char *WriteColumnNumber(char *at, const host::ColumnValues &column, size_t row,
                               const DateTexts &dates) {
    if (column.present[row] == 0) return at;
    switch (column.kind) {
        case host::FieldKind::Number: return WriteNumber(at, column.numbers[row]);
        case host::FieldKind::Date: return dates.write(at, column.integers[row]);
        case host::FieldKind::Integer: return WriteInteger(at, column.integers[row]);
        case host::FieldKind::Text:
        case host::FieldKind::Other: return at;
    }
    return at;
}
// Whether the reading API vouches that row's text in a text column is
// printable ASCII that no format quotes or escapes (host::kTextPlain); false
// where the batch carries no traits.
inline bool IsPlainColumnText(const host::ColumnValues &column, size_t row) {
    return row < column.textTraits.size() && (column.textTraits[row] & host::kTextPlain) != 0;
}

// A stored name as a column name: ASCII control characters (line breaks,
// tabs, NUL, DEL) become spaces and the spaces at either end go, so that
// CSV headers and SQL columns read back as one plain name.
std::string CleanColumnName(std::string_view name);

// How UniqueColumnNames reads the fields' names.
struct ColumnNaming {
    // The stored bytes as the characters U+0000 to U+00FF of their numbers
    // (-e raw), instead of the decoded names.
    bool raw = false;
    // Names no field keeps (the location columns): a field so named gets a
    // suffix as a repeated name does.
    std::vector<std::string> reserved;
};

// Column names for the fields: each field's decoded name cleaned, "field_N"
// for one left blank (N counted from 1), and a suffix "_2", "_3", ... where a name
// repeats an earlier one or a reserved one regardless of ASCII case, so that
// every output (JSON keys, SQL columns) gets distinct names, all valid UTF-8.
std::vector<std::string> UniqueColumnNames(const std::vector<host::FieldDefinition> &fields,
                                           const ColumnNaming &naming = {});


// text with the ASCII letters in lower case, other bytes as they are.
std::string AsciiLowerCase(std::string text);

}  // namespace zazid::rfxdump
