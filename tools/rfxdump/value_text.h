// Field values as text, shared by the output formats.
#pragma once

#include <string>
#include <vector>

#include "host/field_definition.h"
#include "host/value.h"

namespace zazid::rfxdump {

// The shortest decimal that reads back to the same double ("0.1", "1e+300",
// "-inf", "nan").
std::string FormatNumber(double number);

// A value's text: the UTF-8 of a text (the stored bytes when raw is set),
// a number as FormatNumber, a date as YYYY-MM-DD, an integer in decimal;
// nullText for a field without a value.
std::string ValueText(const host::Value &value, bool raw, const std::string &nullText);

// Column names for the fields: each field's decoded name, "field_N" for an
// empty one (N counted from 1), and a suffix "_2", "_3", ... where a name
// repeats an earlier one regardless of ASCII case, so that every output
// (JSON keys, SQL columns) gets distinct names.
std::vector<std::string> UniqueColumnNames(const std::vector<host::FieldDefinition> &fields);

}  // namespace zazid::rfxdump
