/*
 * Renders the same field definitions in two forms, an aligned table and a single line of JSON.
 * Both walk fields and columns side by side by index, so columns needs a name for each field. The
 * table measures the names before it writes anything, while the JSON is appended straight through.
 */
#include "tools/rfxdump/schema_writer.h"

#include <algorithm>
#include <cstdio>

#include "tools/rfxdump/record_writer.h"

namespace zazid::rfxdump {
namespace {

constexpr size_t kLineSize = 256;
constexpr int kNameColumnMinimum = 4;

}  // namespace

std::string SchemaText(const SchemaSource &source) {
    // The column is as wide as the longest name in bytes, and at least as wide as its heading:
    // "ID" and "CUSTOMER" give 8, "ID" alone gives 4.
    int nameWidth = kNameColumnMinimum;
    for (const std::string &column : source.columns) {
        nameWidth = std::max(nameWidth, static_cast<int>(column.size()));
    }
    std::string text = source.file + ": " + std::to_string(source.fields.size()) +
                       (source.fields.size() == 1 ? " field" : " fields") + ", date base " +
                       std::to_string(source.dateBase) + "\n";
    char line[kLineSize];
    // These widths repeat those of the two row formats below; change them together, or the
    // headings no longer stand over their values.
    std::snprintf(line, sizeof line, "  %3s  %-*s  %-7s  %5s  %5s  %4s  %7s  %10s  %5s\n", "#",
                  nameWidth, "name", "type", "width", "align", "code", "subtype", "flags", "param");
    text += line;
    for (size_t i = 0; i < source.fields.size(); ++i) {
        const host::FieldDefinition &field = source.fields[i];
        std::snprintf(line, sizeof line, "  %3zu  ", i + 1);
        text += line;
        text += source.columns[i];
        // Pads by hand, because the name is appended directly and not through the fixed buffer.
        // The difference cannot wrap below zero, as nameWidth is the maximum over these columns.
        text.append(static_cast<size_t>(nameWidth) - source.columns[i].size(), ' ');
        std::snprintf(line, sizeof line, "  %-7s  %5d  %5u  %4u  %7u  %#10x  %5u\n",
                      host::KindName(field.kind), field.width, field.alignment, field.typeCode,
                      field.subtype, field.displayFlags, field.displayParam);
        text += line;
    }
    return text;
}

std::string SchemaJson(const SchemaSource &source) {
    std::string json = "{\"file\":";
    AppendJsonString(json, source.file);
    json += ",\"dateBase\":" + std::to_string(source.dateBase) + ",\"fields\":[";
    for (size_t i = 0; i < source.fields.size(); ++i) {
        const host::FieldDefinition &field = source.fields[i];
        if (i > 0) json += ',';
        json += "{\"name\":";
        // The field's own name and the column name are both given, as they may differ. Both are
        // escaped; the kind's name below is appended as it is and so must need no escaping.
        AppendJsonString(json, field.nameUtf8);
        json += ",\"column\":";
        AppendJsonString(json, source.columns[i]);
        json += ",\"type\":\"";
        json += host::KindName(field.kind);
        json += "\",\"width\":" + std::to_string(field.width) +
                ",\"alignment\":" + std::to_string(field.alignment) +
                ",\"typeCode\":" + std::to_string(field.typeCode) +
                ",\"subtype\":" + std::to_string(field.subtype) +
                ",\"displayFlags\":" + std::to_string(field.displayFlags) +
                ",\"displayParam\":" + std::to_string(field.displayParam) + "}";
    }
    // The only line break written here, so each database stays one line.
    json += "]}\n";
    return json;
}

}  // namespace zazid::rfxdump
