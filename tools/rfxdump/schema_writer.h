// The field definitions of a database, as text for a person or as one line
// of JSON.
#pragma once

#include <string>
#include <vector>

#include "zazid/host/field_definition.h"

namespace zazid::rfxdump {

struct SchemaSource {
    std::string file;
    const std::vector<host::FieldDefinition> &fields;
    const std::vector<std::string> &columns;  // UniqueColumnNames(fields)
    int32_t dateBase;
    std::string table;  // the SQL table the input becomes
    bool raw = false;   // texts are kept as their stored bytes
};

// A heading line, then one line per field: number, name, type, width,
// alignment and the display information as the filter gives it.
std::string SchemaText(const SchemaSource &source);

// {"file":...,"dateBase":...,"fields":[{"name":...,"column":...,"type":...,
// "width":...,"alignment":...,"typeCode":...,"subtype":...,"displayFlags":...,
// "displayParam":...},...]} and a newline.
std::string SchemaJson(const SchemaSource &source);

}  // namespace zazid::rfxdump
