/*
 * Builds the start of the document as one string, in document order: head, style sheet, heading,
 * field table and the header row of the records table. HtmlOpening drives the helpers, each of
 * which appends to that string. The fields and columns lists are matched by index, and the style
 * sheet addresses columns by the same positions, so their order has to agree. Texts from the
 * caller go through AppendXmlText, while the fixed markup is appended as it is.
 */
#include "conversion/html_opening.h"

#include "conversion/xml_text.h"

namespace zazid::rfxdump {
namespace {

// The charset stands before the title, so that a browser knows it before it meets the first text
// from the input.
constexpr std::string_view kDocumentStart =
    "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
    "<meta charset=\"utf-8\"/>\n";

// Readable in a browser: a header row that stays in view, texts wrapped at
// a readable width with their line breaks, numbers and their headers
// right-aligned (the rule for the number columns follows it, as the columns
// are known).
constexpr std::string_view kStyleSheet =
    "<style>\n"
    "body { font-family: sans-serif; font-size: 0.9em; margin: 1em; }\n"
    "h1 { font-size: 1.3em; }\n"
    "table { border-collapse: separate; border-spacing: 0; margin-bottom: 1.5em; }\n"
    "caption { text-align: left; font-weight: bold; padding: 0.3em 0; }\n"
    "th, td { border-bottom: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left;"
    " vertical-align: top; }\n"
    "table.records td { white-space: pre-wrap; max-width: 40em; }\n"
    "table.records thead th { position: sticky; top: 0; background: #e8ecf2;"
    " border-bottom: 2px solid #888; }\n"
    "table.records tbody tr:nth-child(even) { background: #f6f6f6; }\n"
    "td.damaged { background: #fbd5d5; }\n"
    "td.damaged::after { content: \"damaged\"; color: #a00; font-style: italic; }\n";

// Date and Text are not numeric here, so their columns keep the left alignment of the general th,
// td rule.
bool IsNumeric(host::FieldKind kind) {
    return kind == host::FieldKind::Number || kind == host::FieldKind::Integer;
}

// <name>text</name>, the text escaped.
void AppendElement(std::string &out, std::string_view name, std::string_view text) {
    // Only the text is escaped: name goes out as it is, twice, and must be a bare element name
    // without attributes.
    out += '<';
    out += name;
    out += '>';
    AppendXmlText(out, text, XmlPlace::Content);
    out += "</";
    out += name;
    out += '>';
}

void AppendMeta(std::string &out, std::string_view name, std::string_view content) {
    out += "<meta name=\"";
    out += name;
    out += "\" content=\"";
    // Attribute escaping, as the content stands between double quotes.
    AppendXmlText(out, content, XmlPlace::Attribute);
    out += "\"/>\n";
}

// Adds one right-alignment rule covering all numeric columns to the fixed sheet. Fields of the
// kinds Text, Number, Integer give selectors for th and td with :nth-child(2) and :nth-child(3),
// joined by commas.
void AppendStyleSheet(std::string &out, const std::vector<host::FieldDefinition> &fields) {
    out += kStyleSheet;
    std::string selectors;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!IsNumeric(fields[i].kind)) continue;
        if (!selectors.empty()) selectors += ",\n";
        // nth-child counts from 1, the index from 0.
        const std::string column = ":nth-child(" + std::to_string(i + 1) + ")";
        selectors += "table.records th" + column + ", table.records td" + column;
    }
    // Without a numeric field there is no selector, and the rule is left out whole.
    if (!selectors.empty()) out += selectors + " { text-align: right; }\n";
    out += "</style>\n";
}

void AppendFieldTable(std::string &out, const std::vector<host::FieldDefinition> &fields,
                      const std::vector<std::string> &columns) {
    out +=
        "<table class=\"fields\">\n<caption>Fields</caption>\n<thead>\n"
        "<tr><th>name</th><th>kind</th><th>width</th></tr>\n</thead>\n<tbody>\n";
    // Stops at the end of the shorter list: three fields with two columns give two rows. The name
    // shown is the output column's, the kind and width are the field's.
    for (size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
        out += "<tr>";
        AppendElement(out, "td", columns[i]);
        AppendElement(out, "td", host::KindName(fields[i].kind));
        AppendElement(out, "td", std::to_string(fields[i].width));
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

}  // namespace

std::string HtmlOpening(const DocumentFacts &facts, const RecordCensus &census,
                        const std::vector<host::FieldDefinition> &fields,
                        const std::vector<std::string> &columns) {
    std::string out(kDocumentStart);
    AppendElement(out, "title", facts.title);
    out += '\n';
    AppendMeta(out, "database:table_name", facts.table);
    AppendMeta(out, "database:row_count", std::to_string(census.rows));
    AppendMeta(out, "database:column_count", std::to_string(columns.size()));
    // One item per column under the same name, so their order alone tells which column is which.
    for (const std::string &column : columns) AppendMeta(out, "database:column_name", column);
    AppendMeta(out, "zazid:encoding", facts.encoding);
    AppendMeta(out, "zazid:encoding_certain", facts.encodingCertain ? "true" : "false");
    AppendMeta(out, "zazid:damaged_values", std::to_string(census.damagedValues));
    AppendStyleSheet(out, fields);
    out += "</head>\n<body>\n";
    AppendElement(out, "h1", facts.title);
    out += '\n';
    AppendFieldTable(out, fields, columns);
    out += "<table class=\"records\">\n<thead>\n<tr>";
    // One th per column, in order and with nothing before them: the nth-child rules find the
    // numeric headers by position.
    for (const std::string &column : columns) AppendElement(out, "th", column);
    out += "</tr>\n</thead>\n<tbody>\n";
    return out;
}

}  // namespace zazid::rfxdump
