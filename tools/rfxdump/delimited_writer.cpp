#include "tools/rfxdump/delimited_writer.h"

#include "tools/rfxdump/output_buffer.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

class DelimitedWriter final : public RecordWriter {
public:
    DelimitedWriter(std::FILE *out, WriterSettings settings, const DelimitedFormat &format)
        : output_(out), settings_(std::move(settings)), format_(format) {}

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        std::string &line = output_.text();
        if (settings_.byteOrderMark) line += kUtf8ByteOrderMark;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line += format_.separator;
            const size_t start = line.size();
            line += columns[i];
            format_.encodeField(line, start);
        }
        endLine();
    }

    void write(const host::Record &record) override {
        std::string &line = output_.text();
        const size_t lineStart = line.size();
        for (size_t i = 0; i < record.values.size(); ++i) {
            if (i > 0) line += format_.separator;
            appendField(line, record.values[i]);
        }
        if (line.size() == lineStart) line += format_.blankRecord;
        endLine();
    }

    bool takesRows() const override { return true; }

    void writeRow(const BatchRow &row) override {
        std::string &line = output_.text();
        const size_t lineStart = line.size();
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line += format_.separator;
            appendColumnField(line, columns[i], row.row, row.dates);
        }
        for (size_t i = 0; i < row.extraIntegers.size(); ++i) {
            if (i > 0 || !columns.empty()) line += format_.separator;
            AppendInteger(line, row.extraIntegers[i]);
        }
        if (line.size() == lineStart) line += format_.blankRecord;
        endLine();
    }

    std::optional<std::string> finish() override { return output_.finish(); }

private:
    void appendColumnField(std::string &line, const host::ColumnValues &column, size_t row,
                           DateTexts &dates) {
        if (column.present[row] == 0) {
            appendNull(line);
            return;
        }
        if (column.kind != host::FieldKind::Text) {
            AppendColumnNumber(line, column, row, dates);
            return;
        }
        const size_t start = line.size();
        line += column.textAt(row);
        format_.encodeField(line, start);
    }

    void appendNull(std::string &line) {
        const size_t start = line.size();
        if (!settings_.nullText) {
            line += format_.defaultNull;
        } else if (!settings_.nullText->empty()) {
            line += *settings_.nullText;
            format_.encodeField(line, start);
        }
    }

    void appendField(std::string &line, const host::Value &value) {
        const size_t start = line.size();
        if (std::holds_alternative<host::NullValue>(value)) {
            appendNull(line);
            return;
        }
        AppendValueText(line, value, settings_.raw, "");
        // Numbers, dates and integers never hold a byte that needs encoding.
        if (std::holds_alternative<host::Text>(value)) format_.encodeField(line, start);
    }

    void endLine() {
        output_.text() += format_.recordEnd;
        output_.lineDone();
    }

    OutputBuffer output_;
    WriterSettings settings_;
    DelimitedFormat format_;
};

}  // namespace

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format) {
    return std::make_unique<DelimitedWriter>(out, settings, format);
}

}  // namespace zazid::rfxdump
