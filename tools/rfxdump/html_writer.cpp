// HTML: one XHTML 5 document per database, which an XML parser reads as
// well as a browser. Its head holds the input's name as the title and its
// facts as <meta> items (the table, the rows and columns, each column's
// name, the code page, the damaged values); its body a small table of the
// field definitions (name, kind, width), then the records in one table,
// a <tr data-record="N"> per record, N its number in file order. Numbers
// and dates are spelt as in the other formats; texts go whole, their line
// breaks kept; a damaged value is an empty <td class="damaged"> whose title
// says what is wrong. Every text is escaped as xml_text.h says.
//
// The head's rows and damaged values were counted before the writer was
// made (DocumentFacts::census), so the document goes out as the records
// come: memory does not grow with them.
#include <charconv>
#include <cstring>

#include "tools/rfxdump/date_texts.h"
#include "tools/rfxdump/html_opening.h"
#include "tools/rfxdump/output_buffer.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/value_text.h"
#include "tools/rfxdump/xml_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kRowStart = "<tr data-record=\"";
constexpr std::string_view kRowStartEnd = "\">";
constexpr std::string_view kRowEnd = "</tr>\n";
constexpr size_t kMostRecordNumberSize = 20;  // the digits of any uint64_t
constexpr size_t kMostRowMarkup =
    kRowStart.size() + kMostRecordNumberSize + kRowStartEnd.size() + kRowEnd.size();
constexpr std::string_view kCellStart = "<td>";
constexpr std::string_view kCellEnd = "</td>";
constexpr size_t kMostCellSize = kCellStart.size() + kMostValueTextSize + kCellEnd.size();

char *Put(char *at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *PutRowStart(char *at, uint64_t number) {
    at = Put(at, kRowStart);
    at = std::to_chars(at, at + kMostRecordNumberSize, number).ptr;
    return Put(at, kRowStartEnd);
}

// A text cell's content: a plain text that holds no markup character as
// it is, any other escaped.
char *PutText(char *at, const host::ColumnValues &column, size_t row) {
    const std::string_view text = column.textAt(row);
    if (IsPlainColumnText(column, row) && IsPlainXmlContent(text)) {
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    return WriteXmlText(at, text, XmlPlace::Content);
}

class HtmlWriter final : public RecordWriter {
public:
    HtmlWriter(std::FILE *out, DocumentFacts facts) : output_(out), facts_(std::move(facts)) {}

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        output_.append(HtmlOpening(facts_, facts_.census, fields, columns));
        output_.lineDone();
    }

    void write(const host::Record &record) override {
        OutputBuffer &output = output_;
        output.advance(PutRowStart(output.room(kMostRowMarkup), record.number));
        for (size_t i = 0; i < record.values.size(); ++i) {
            if (i < record.damage.size() && record.damage[i].damaged()) {
                appendDamagedCell(record.damage[i].reason);
            } else {
                appendValueCell(record.values[i]);
            }
        }
        output.append(kRowEnd);
        output.lineDone();
    }

    bool takesRows() const override { return true; }

    void writeRow(const BatchRow &row) override {
        writeRows(BatchRows{row.batch, row.row, row.row + 1, row.dates, row.extraIntegers,
                            row.extraIntegers.size()});
    }

    // Each row in room asked for once: every cell at its longest.
    void writeRows(const BatchRows &rows) override {
        OutputBuffer &output = output_;
        const std::vector<host::ColumnValues> &columns = rows.batch.columns;
        const size_t fixedBound =
            kMostRowMarkup + (columns.size() + rows.extraPerRow) * kMostCellSize;
        const int32_t *extra = rows.extraIntegers.data();
        for (size_t row = rows.first; row < rows.end; ++row) {
            size_t bound = fixedBound;
            for (const host::ColumnValues &column : columns) {
                if (column.kind == host::FieldKind::Text) {
                    bound += kMostXmlTextGrowth *
                             (column.textEnds[row] - (row == 0 ? 0 : column.textEnds[row - 1]));
                }
            }
            char *at = PutRowStart(output.room(bound), rows.batch.info[row].number);
            for (const host::ColumnValues &column : columns) {
                at = Put(at, kCellStart);
                if (column.kind == host::FieldKind::Text && column.present[row] != 0) {
                    at = PutText(at, column, row);
                } else {
                    at = WriteColumnNumber(at, column, row, rows.dates);
                }
                at = Put(at, kCellEnd);
            }
            for (size_t i = 0; i < rows.extraPerRow; ++i) {
                at = Put(WriteInteger(Put(at, kCellStart), *extra++), kCellEnd);
            }
            output.advance(Put(at, kRowEnd));
            output.lineDone();
        }
    }

    std::optional<std::string> finish() override {
        output_.append(kHtmlClosing);
        return output_.finish();
    }

private:
    void appendCell(std::string_view content) {
        output_.append(kCellStart);
        output_.append(content);
        output_.append(kCellEnd);
    }

    void appendValueCell(const host::Value &value) {
        escaped_.clear();
        if (const auto *text = std::get_if<host::Text>(&value)) {
            AppendXmlText(escaped_, text->utf8, XmlPlace::Content);
        } else {
            AppendValueText(escaped_, value, false, "");
        }
        appendCell(escaped_);
    }

    void appendDamagedCell(host::Damage reason) {
        escaped_ = "<td class=\"damaged\" title=\"";
        AppendXmlText(escaped_, host::DamageSentence(reason), XmlPlace::Attribute);
        escaped_ += "\"></td>";
        output_.append(escaped_);
    }

    OutputBuffer output_;
    DocumentFacts facts_;
    std::string escaped_;  // a record's value or a damaged cell as it goes out
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeHtmlWriter(const WriterTarget &target,
                                                           const WriterSettings &) {
    return std::unique_ptr<RecordWriter>(
        std::make_unique<HtmlWriter>(target.stream, target.document));
}

}  // namespace zazid::rfxdump
