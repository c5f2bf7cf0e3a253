// The field definitions of a database, as text for a person or as one line
// of JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zazid/host/code_page.h"
#include "zazid/host/field_definition.h"

namespace zazid::rfxdump {

struct SchemaSource {
    std::string file;
    const std::vector<host::FieldDefinition> &fields;
    const std::vector<std::string> &columns;  // UniqueColumnNames(fields)
    int32_t dateBase;
    std::string table;  // the SQL table the input becomes
    bool raw = false;   // texts are kept as their stored bytes
    uint64_t records = 0;       // as the file's index declares them
    size_t dataBlocks = 0;      // in the file's index
    std::vector<bool> longText; // per field: holds long texts
    // The code page found from the texts; null when it was given by name,
    // which leaves the schema as it was without detection.
    const host::CodePageChoice *codePage = nullptr;
};

// A heading line (fields, records, data blocks, date base), then one line
// per field: number, stored name, the column name the outputs use where it
// differs, type ("long text" for texts kept in blocks of their own), width,
// alignment and the display information as the filter gives it; columns
// aligned by the names' display width. A found code page gets a line of its
// own after the heading.
std::string SchemaText(const SchemaSource &source);

// {"file":...,"records":...,"dataBlocks":...,"dateBase":...,"fields":[
// {"name":...,"column":...,"type":...,"longText":...,"width":...,
// "alignment":...,"typeCode":...,"subtype":...,"displayFlags":...,
// "displayParam":...},...]} and a newline; "codePage" (CodePageJson) after
// "dateBase" when the code page was found.
std::string SchemaJson(const SchemaSource &source);

}  // namespace zazid::rfxdump
