/*
 * Renders the same schema as an aligned table or as one JSON object. The table takes two passes
 * over the fields: the first collects the names and measures the widest, the second pads every
 * cell to those widths. Both forms look up column names by field index, so source.columns needs an
 * entry for each field.
 */
#include "conversion/schema_writer.h"

#include <algorithm>
#include <cstdio>

#include "conversion/counted.h"
#include "conversion/code_page_report.h"
#include "conversion/record_writer.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {
namespace {

// Bounds only the pieces formatted by snprintf; field and column names are appended to the string
// directly, so their length does not matter here.
constexpr size_t kLineSize = 256;
// The length of the heading "name", which keeps the heading aligned when all field names are
// shorter.
constexpr size_t kNameColumnMinimum = 4;
constexpr std::string_view kLongTextType = "long text";

// UTF-8 continuation bytes have the form 10xxxxxx, so 0xA9 matches and the lead byte 0xC3 does
// not.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Columns a text takes on a terminal: one per character, none for the
// combining marks U+0300 to U+036F (two-byte sequences CC 80 to CD AF).
size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsContinuation(byte)) continue;
        // The lead byte CD also starts letters from U+0370 (CD B0) on, hence the look at the
        // second byte. An "e" followed by CC 81 takes one column in all.
        const bool combining = i + 1 < text.size() &&
                               (byte == 0xCC || (byte == 0xCD && static_cast<unsigned char>(text[i + 1]) <= 0xAF));
        if (!combining) ++width;
    }
    return width;
}

void AppendPadded(std::string &text, const std::string &cell, size_t width) {
    text += cell;
    // The min keeps the unsigned subtraction from wrapping when a cell is wider than its column:
    // width 4 and a cell of 6 add 4 - 4 = 0 spaces.
    text.append(width - std::min(width, DisplayWidth(cell)), ' ');
}

// A field past the end of longText counts as not long, so the vector may be left empty.
bool HoldsLongText(const SchemaSource &source, size_t field) {
    return field < source.longText.size() && source.longText[field];
}

}  // namespace

std::string SchemaText(const SchemaSource &source) {
    std::vector<std::string> names;
    std::vector<std::string> columns;
    size_t nameWidth = kNameColumnMinimum;
    size_t columnWidth = 0;
    for (size_t i = 0; i < source.fields.size(); ++i) {
        names.push_back(PrintableText(source.fields[i].nameUtf8));
        // Compared with the stored name, not its printable form. A blank cell means that both are
        // the same, and when all are blank columnWidth stays 0 and the table has no such column.
        columns.push_back(source.columns[i] == source.fields[i].nameUtf8 ? "" : source.columns[i]);
        nameWidth = std::max(nameWidth, DisplayWidth(names.back()));
        columnWidth = std::max(columnWidth, DisplayWidth(columns.back()));
    }
    if (columnWidth > 0) columnWidth = std::max(columnWidth, std::string_view("column").size());
    std::string text = PrintableText(source.file) + ": " + Counted(source.fields.size(), "field", "fields") + ", " +
                       Counted(source.records, "record", "records") + " in " +
                       Counted(source.dataBlocks, "data block", "data blocks") + ", date base " +
                       std::to_string(source.dateBase) + "\n";
    if (source.codePage != nullptr) text += "  " + CodePageText(*source.codePage) + "\n";
    char line[kLineSize];
    text += "    #  ";
    AppendPadded(text, "name", nameWidth);
    if (columnWidth > 0) {
        text += "  ";
        AppendPadded(text, "column", columnWidth);
    }
    // These widths have to match those of the row format in the loop below, or the headings drift
    // from their values.
    std::snprintf(line, sizeof line, "  %-9s  %5s  %5s  %4s  %7s  %10s  %5s\n", "type", "width",
                  "align", "code", "subtype", "flags", "param");
    text += line;
    for (size_t i = 0; i < source.fields.size(); ++i) {
        const host::FieldDefinition &field = source.fields[i];
        // Seven characters for numbers up to 999, as many as the heading's "    #  ".
        std::snprintf(line, sizeof line, "  %3zu  ", i + 1);
        text += line;
        AppendPadded(text, names[i], nameWidth);
        if (columnWidth > 0) {
            text += "  ";
            AppendPadded(text, columns[i], columnWidth);
        }
        const std::string type =
            HoldsLongText(source, i) ? std::string(kLongTextType) : host::KindName(field.kind);
        // The # flag puts 0x before nonzero flags, so 31 shows as 0x1f, while zero shows as a
        // plain 0.
        std::snprintf(line, sizeof line, "  %-9s  %5d  %5u  %4u  %7u  %#10x  %5u\n", type.c_str(),
                      field.width, field.alignment, field.typeCode, field.subtype,
                      field.displayFlags, field.displayParam);
        text += line;
    }
    return text;
}

std::string SchemaJson(const SchemaSource &source) {
    std::string json = "{\"file\":";
    // Names go in as stored, without PrintableText, because the JSON escaping deals with control
    // characters.
    AppendJsonString(json, source.file);
    json += ",\"records\":" + std::to_string(source.records) +
            ",\"dataBlocks\":" + std::to_string(source.dataBlocks) +
            ",\"dateBase\":" + std::to_string(source.dateBase);
    if (source.codePage != nullptr) json += ",\"codePage\":" + CodePageJson(*source.codePage);
    json += ",\"fields\":[";
    for (size_t i = 0; i < source.fields.size(); ++i) {
        const host::FieldDefinition &field = source.fields[i];
        if (i > 0) json += ',';
        json += "{\"name\":";
        AppendJsonString(json, field.nameUtf8);
        json += ",\"column\":";
        AppendJsonString(json, source.columns[i]);
        json += ",\"type\":\"";
        json += host::KindName(field.kind);
        // Each literal begins with the quote that closes the type string. The type stays the
        // field's kind even for long texts, unlike in the table, where "long text" takes its
        // place.
        json += HoldsLongText(source, i) ? "\",\"longText\":true" : "\",\"longText\":false";
        json += ",\"width\":" + std::to_string(field.width) +
                ",\"alignment\":" + std::to_string(field.alignment) +
                ",\"typeCode\":" + std::to_string(field.typeCode) +
                ",\"subtype\":" + std::to_string(field.subtype) +
                ",\"displayFlags\":" + std::to_string(field.displayFlags) +
                ",\"displayParam\":" + std::to_string(field.displayParam) + "}";
    }
    json += "]}\n";
    return json;
}

}  // namespace zazid::rfxdump
