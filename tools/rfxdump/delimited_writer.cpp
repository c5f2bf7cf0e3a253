#include "tools/rfxdump/delimited_writer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "tools/rfxdump/date_texts.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

char *Put(char *at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

class DelimitedWriter final : public RecordWriter {
public:
    DelimitedWriter(std::FILE *out, WriterSettings settings, const DelimitedFormat &format)
        : output_(out), settings_(std::move(settings)), format_(format),
          nullField_(NullField(settings_, format_)),
          fieldBound_(std::max(kMostValueTextSize, nullField_.size()) + 1) {}

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        if (settings_.byteOrderMark) output_.append(kUtf8ByteOrderMark);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) output_.append(format_.separator);
            appendText(columns[i]);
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

    // The whole line in room asked for once: every field at its longest.
    // The columns are held in locals: every byte written through `at`
    // could alias them as far as the compiler knows.
    void writeRow(const BatchRow &row) override {
        const std::span<const host::ColumnValues> columns(row.batch.columns);
        const size_t rowIndex = row.row;
        const char separator = format_.separator;
        size_t bound = (columns.size() + row.extraIntegers.size()) * fieldBound_ +
                       format_.blankRecord.size() + format_.recordEnd.size();
        for (const host::ColumnValues &column : columns) {
            if (column.kind == host::FieldKind::Text) bound += EncodedTextBound(column.textAt(rowIndex).size());
        }
        char *const lineStart = output_.room(bound);
        char *at = lineStart;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) *at++ = separator;
            at = writeColumnField(at, columns[i], rowIndex, row.dates);
        }
        for (size_t i = 0; i < row.extraIntegers.size(); ++i) {
            if (i > 0 || !columns.empty()) *at++ = separator;
            at = WriteInteger(at, row.extraIntegers[i]);
        }
        if (at == lineStart) at = Put(at, format_.blankRecord);
        output_.advance(Put(at, format_.recordEnd));
        output_.lineDone();
    }

    std::optional<std::string> finish() override { return output_.finish(); }

private:
    // A field without a value as the line shows it: the format's own, or
    // the --null text written as a text would be.
    static std::string NullField(const WriterSettings &settings, const DelimitedFormat &format) {
        if (!settings.nullText) return std::string(format.defaultNull);
        if (settings.nullText->empty()) return {};
        std::string field(EncodedTextBound(settings.nullText->size()), '\0');
        field.resize(static_cast<size_t>(format.writeText(field.data(), *settings.nullText) - field.data()));
        return field;
    }

    char *writeColumnField(char *at, const host::ColumnValues &column, size_t row,
                           const DateTexts &dates) const {
        if (column.present[row] == 0) return Put(at, nullField_);
        if (column.kind != host::FieldKind::Text) return WriteColumnNumber(at, column, row, dates);
        const std::string_view text = column.textAt(row);
        // A plain text goes out as it is, unscanned; an empty one has the
        // format's own form.
        if (!text.empty() && IsPlainColumnText(column, row)) {
            std::memcpy(at, text.data(), text.size());
            return at + text.size();
        }
        return format_.writeText(at, text);
    }

    void appendText(std::string_view text) {
        output_.advance(format_.writeText(output_.room(EncodedTextBound(text.size())), text));
    }

    void appendField(const host::Value &value) {
        if (std::holds_alternative<host::NullValue>(value)) {
            output_.append(nullField_);
        } else if (const auto *text = std::get_if<host::Text>(&value)) {
            appendText(settings_.raw ? text->bytes : text->utf8);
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
    std::string nullField_;
    size_t fieldBound_;      // the most bytes of a field other than a text, with its separator
    std::string valueText_;  // a record's number, date or integer
};

}  // namespace

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format) {
    return std::make_unique<DelimitedWriter>(out, settings, format);
}

}  // namespace zazid::rfxdump
