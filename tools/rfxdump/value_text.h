// Field values as text, shared by the output formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zazid/host/field_definition.h"
#include "zazid/host/value.h"

namespace zazid::rfxdump {

// The shortest decimal that reads back to the same double ("0.1", "1e+300",
// "-inf", "nan").
std::string FormatNumber(double number);

// The same texts as FormatNumber, host::FormatIsoDate and std::to_string,
// appended to out without a string of their own.
void AppendNumber(std::string &out, double number);
void AppendIsoDate(std::string &out, const host::CalendarDate &date);
void AppendInteger(std::string &out, int32_t integer);

// A value's text: the UTF-8 of a text (the stored bytes when raw is set),
// a number as FormatNumber, a date as YYYY-MM-DD, an integer in decimal;
// nullText for a field without a value.
std::string ValueText(const host::Value &value, bool raw, const std::string &nullText);
// ValueText appended to out.
void AppendValueText(std::string &out, const host::Value &value, bool raw,
                     std::string_view nullText);

// Column names for the fields: each field's decoded name, "field_N" for an
// empty one (N counted from 1), and a suffix "_2", "_3", ... where a name
// repeats an earlier one regardless of ASCII case, so that every output
// (JSON keys, SQL columns) gets distinct names.
std::vector<std::string> UniqueColumnNames(const std::vector<host::FieldDefinition> &fields);

// text with the ASCII letters in lower case, other bytes as they are.
std::string AsciiLowerCase(std::string text);

}  // namespace zazid::rfxdump
