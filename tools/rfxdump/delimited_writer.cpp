#include "tools/rfxdump/delimited_writer.h"

#include "tools/rfxdump/date_texts.h"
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
        if (settings_.byteOrderMark) output_.append(kUtf8ByteOrderMark);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) output_.append(format_.separator);
            format_.appendText(output_, columns[i]);
        }
        endLine();
    }

    void write(const host::Record &record) override {
        const size_t lineStart = output_.held();
        for (size_t i = 0; i < record.values.size(); ++i) {
            if (i > 0) output_.append(format_.separator);
            appendField(record.values[i]);
        }
        if (output_.held() == lineStart) output_.append(format_.blankRecord);
        endLine();
    }

    bool takesRows() const override { return true; }

    void writeRow(const BatchRow &row) override {
        const size_t lineStart = output_.held();
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) output_.append(format_.separator);
            appendColumnField(columns[i], row.row, row.dates);
        }
        for (size_t i = 0; i < row.extraIntegers.size(); ++i) {
            if (i > 0 || !columns.empty()) output_.append(format_.separator);
            output_.advance(WriteInteger(output_.room(kMostValueTextSize), row.extraIntegers[i]));
        }
        if (output_.held() == lineStart) output_.append(format_.blankRecord);
        endLine();
    }

    std::optional<std::string> finish() override { return output_.finish(); }

private:
    void appendColumnField(const host::ColumnValues &column, size_t row, const DateTexts &dates) {
        if (column.present[row] == 0) {
            appendNull();
            return;
        }
        if (column.kind != host::FieldKind::Text) {
            output_.advance(WriteColumnNumber(output_.room(kMostValueTextSize), column, row, dates));
            return;
        }
        format_.appendText(output_, column.textAt(row));
    }

    void appendNull() {
        if (!settings_.nullText) {
            output_.append(format_.defaultNull);
        } else if (!settings_.nullText->empty()) {
            format_.appendText(output_, *settings_.nullText);
        }
    }

    void appendField(const host::Value &value) {
        if (std::holds_alternative<host::NullValue>(value)) {
            appendNull();
        } else if (const auto *text = std::get_if<host::Text>(&value)) {
            format_.appendText(output_, settings_.raw ? text->bytes : text->utf8);
        } else {
            // Numbers, dates and integers never hold a byte that needs encoding.
            valueText_.clear();
            AppendValueText(valueText_, value, settings_.raw, "");
            output_.append(valueText_);
        }
    }

    void endLine() {
        output_.append(format_.recordEnd);
        output_.lineDone();
    }

    OutputBuffer output_;
    WriterSettings settings_;
    DelimitedFormat format_;
    std::string valueText_;  // a record's number, date or integer
};

}  // namespace

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format) {
    return std::make_unique<DelimitedWriter>(out, settings, format);
}

}  // namespace zazid::rfxdump
