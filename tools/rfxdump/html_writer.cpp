// HTML: one XHTML 5 document per database, which an XML parser reads as
// well as a browser. Its head holds the input's name as the title and its
// facts as <meta> items (the table, the rows and columns, each column's
// name, the code page, the damaged values); its body a small table of the
// field definitions (name, kind, width), then the records in one table,
// a <tr data-record="N"> per record, N its number in file order. Numbers
// and dates are spelt as in the other formats; texts go whole, their line
// breaks kept; a damaged value is an empty <td class="damaged"> whose title
// says what is wrong. Every text is escaped as xml_text.h says. The
// document is written as the records come: memory does not grow with them.
#include <charconv>
#include <cstring>

#include "tools/rfxdump/date_texts.h"
#include "tools/rfxdump/output_buffer.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/value_text.h"
#include "tools/rfxdump/xml_text.h"

namespace zazid::rfxdump {
namespace {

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

constexpr std::string_view kRowEnd = "</tr>\n";
constexpr size_t kMostRecordNumberSize = 20;  // the digits of any uint64_t
constexpr std::string_view kRowStart = "<tr data-record=\"";
constexpr std::string_view kCellStart = "<td>";
constexpr std::string_view kCellEnd = "</td>";
constexpr size_t kMostCellMarkup = kCellStart.size() + kCellEnd.size();

bool IsNumeric(host::FieldKind kind) {
    return kind == host::FieldKind::Number || kind == host::FieldKind::Integer;
}

class HtmlWriter final : public RecordWriter {
public:
    HtmlWriter(std::FILE *out, DocumentFacts facts) : output_(out), facts_(std::move(facts)) {}

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        output_.append(kDocumentStart);
        appendElement("title", facts_.title);
        output_.append('\n');
        appendMeta("database:table_name", facts_.table);
        appendMeta("database:row_count", std::to_string(facts_.rows));
        appendMeta("database:column_count", std::to_string(columns.size()));
        for (const std::string &column : columns) appendMeta("database:column_name", column);
        appendMeta("zazid:encoding", facts_.encoding);
        appendMeta("zazid:damaged_values", std::to_string(facts_.damagedValues));
        appendStyleSheet(fields);
        output_.append("</head>\n<body>\n");
        appendElement("h1", facts_.title);
        output_.append('\n');
        appendFieldTable(fields, columns);
        output_.append("<table class=\"records\">\n<thead>\n<tr>");
        for (const std::string &column : columns) appendElement("th", column);
        output_.append("</tr>\n</thead>\n<tbody>\n");
        output_.lineDone();
    }

    void write(const host::Record &record) override {
        appendRowStart(record.number);
        for (size_t i = 0; i < record.values.size(); ++i) {
            if (i < record.damage.size() && record.damage[i].damaged()) {
                appendDamagedCell(record.damage[i].reason);
            } else {
                appendValueCell(record.values[i]);
            }
        }
        output_.append(kRowEnd);
        output_.lineDone();
    }

    bool takesRows() const override { return true; }

    void writeRow(const BatchRow &row) override {
        appendRowStart(row.batch.info[row.row].number);
        for (const host::ColumnValues &column : row.batch.columns) {
            appendColumnCell(column, row.row, row.dates);
        }
        for (const int32_t integer : row.extraIntegers) {
            char *at = putCellStart(output_.room(kMostValueTextSize + kMostCellMarkup));
            output_.advance(putCellEnd(WriteInteger(at, integer)));
        }
        output_.append(kRowEnd);
        output_.lineDone();
    }

    std::optional<std::string> finish() override {
        output_.append("</tbody>\n</table>\n</body>\n</html>\n");
        return output_.finish();
    }

private:
    static char *putCellStart(char *at) {
        std::memcpy(at, kCellStart.data(), kCellStart.size());
        return at + kCellStart.size();
    }
    static char *putCellEnd(char *at) {
        std::memcpy(at, kCellEnd.data(), kCellEnd.size());
        return at + kCellEnd.size();
    }

    void appendRowStart(uint64_t number) {
        char *at = output_.room(kRowStart.size() + kMostRecordNumberSize + 2);
        std::memcpy(at, kRowStart.data(), kRowStart.size());
        at = std::to_chars(at + kRowStart.size(), at + kRowStart.size() + kMostRecordNumberSize,
                           number)
                 .ptr;
        *at++ = '"';
        *at++ = '>';
        output_.advance(at);
    }

    void appendColumnCell(const host::ColumnValues &column, size_t row, const DateTexts &dates) {
        if (column.kind != host::FieldKind::Text || column.present[row] == 0) {
            char *at = putCellStart(output_.room(kMostValueTextSize + kMostCellMarkup));
            output_.advance(putCellEnd(WriteColumnNumber(at, column, row, dates)));
            return;
        }
        const std::string_view text = column.textAt(row);
        if (IsPlainColumnText(column, row) && IsPlainXmlContent(text)) {
            char *at = putCellStart(output_.room(text.size() + kMostCellMarkup));
            if (!text.empty()) std::memcpy(at, text.data(), text.size());
            output_.advance(putCellEnd(at + text.size()));
            return;
        }
        appendTextCell(text);
    }

    void appendTextCell(std::string_view text) {
        escaped_.clear();
        AppendXmlText(escaped_, text, XmlPlace::Content);
        output_.append(kCellStart);
        output_.append(escaped_);
        output_.append(kCellEnd);
    }

    void appendValueCell(const host::Value &value) {
        if (const auto *text = std::get_if<host::Text>(&value)) {
            appendTextCell(text->utf8);
            return;
        }
        escaped_.clear();
        AppendValueText(escaped_, value, false, "");
        output_.append(kCellStart);
        output_.append(escaped_);
        output_.append(kCellEnd);
    }

    void appendDamagedCell(host::Damage reason) {
        output_.append("<td class=\"damaged\" title=\"");
        escaped_.clear();
        AppendXmlText(escaped_, host::DamageSentence(reason), XmlPlace::Attribute);
        output_.append(escaped_);
        output_.append("\"></td>");
    }

    // <name>text</name>, the text escaped.
    void appendElement(std::string_view name, std::string_view text) {
        escaped_.clear();
        escaped_ += '<';
        escaped_ += name;
        escaped_ += '>';
        AppendXmlText(escaped_, text, XmlPlace::Content);
        escaped_ += "</";
        escaped_ += name;
        escaped_ += '>';
        output_.append(escaped_);
    }

    void appendMeta(std::string_view name, std::string_view content) {
        escaped_ = "<meta name=\"";
        escaped_ += name;
        escaped_ += "\" content=\"";
        AppendXmlText(escaped_, content, XmlPlace::Attribute);
        escaped_ += "\"/>\n";
        output_.append(escaped_);
    }

    void appendStyleSheet(const std::vector<host::FieldDefinition> &fields) {
        output_.append(kStyleSheet);
        std::string selectors;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!IsNumeric(fields[i].kind)) continue;
            if (!selectors.empty()) selectors += ",\n";
            const std::string column = ":nth-child(" + std::to_string(i + 1) + ")";
            selectors += "table.records th" + column + ", table.records td" + column;
        }
        if (!selectors.empty()) output_.append(selectors + " { text-align: right; }\n");
        output_.append("</style>\n");
    }

    void appendFieldTable(const std::vector<host::FieldDefinition> &fields,
                          const std::vector<std::string> &columns) {
        output_.append("<table class=\"fields\">\n<caption>Fields</caption>\n<thead>\n<tr><th>name</th>"
                       "<th>kind</th><th>width</th></tr>\n</thead>\n<tbody>\n");
        for (size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
            output_.append("<tr>");
            appendElement("td", columns[i]);
            appendElement("td", host::KindName(fields[i].kind));
            appendElement("td", std::to_string(fields[i].width));
            output_.append("</tr>\n");
        }
        output_.append("</tbody>\n</table>\n");
    }

    OutputBuffer output_;
    DocumentFacts facts_;
    std::string escaped_;  // a text, a head item or a cell as it goes out
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeHtmlWriter(const WriterTarget &target,
                                                           const WriterSettings &) {
    return std::unique_ptr<RecordWriter>(std::make_unique<HtmlWriter>(target.stream, target.document));
}

}  // namespace zazid::rfxdump
