// JSON Lines: one object per record, keyed by the column names, on a line of
// its own. Texts and dates are strings, numbers and integers JSON numbers, a
// field without a value null, and so is a number JSON cannot write (NaN, an
// infinity); -0 is "-0.0", so that readers keep its sign. With -e raw a text is the string of the characters U+0000 to
// U+00FF numbered by its stored bytes.
#include <cmath>
#include <cstring>

#include "conversion/output_buffer.h"
#include "conversion/date_texts.h"
#include "conversion/record_writer.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

class JsonLinesWriter final : public RecordWriter {
public:
    JsonLinesWriter(std::FILE *out, WriterSettings settings)
        : output_(out), settings_(std::move(settings)) {}

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        keys_.clear();
        for (const std::string &column : columns) {
            std::string key;
            AppendJsonString(key, column);
            keys_.push_back(key + ':');
        }
    }

    void writeRow(const BatchRow &row) override {
        output_.append('{');
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        size_t key = 0;
        for (; key < columns.size() && key < keys_.size(); ++key) {
            if (key > 0) output_.append(',');
            output_.append(keys_[key]);
            appendColumnValue(columns[key], row.row, row.dates);
        }
        for (size_t i = 0; i < row.extraIntegers.size() && key < keys_.size(); ++i, ++key) {
            if (key > 0) output_.append(',');
            output_.append(keys_[key]);
            output_.advance(WriteInteger(output_.room(kMostValueTextSize), row.extraIntegers[i]));
        }
        output_.append(kLineEnd);
        output_.lineDone();
    }

    host::Result<void> finish() override { return output_.finish(); }

private:
    void appendColumnValue(const host::ColumnValues &column, size_t row, const DateTexts &dates) {
        if (column.present[row] == 0) {
            output_.append(kNull);
            return;
        }
        switch (column.kind) {
            case host::FieldKind::Text:
                if (IsPlainColumnText(column, row)) {
                    appendQuoted(column.textAt(row));
                } else {
                    appendText(column.textAt(row));
                }
                return;
            case host::FieldKind::Number: appendNumber(column.numbers[row]); return;
            case host::FieldKind::Date: {
                // A date's text needs no escaping: its quotes are all it takes.
                char *at = output_.room(kMostValueTextSize + 2);
                *at++ = '"';
                at = dates.write(at, column.integers[row]);
                *at++ = '"';
                output_.advance(at);
                return;
            }
            case host::FieldKind::Integer:
            case host::FieldKind::Other:
                output_.advance(WriteColumnNumber(output_.room(kMostValueTextSize), column, row, dates));
                return;
        }
    }

    // A text that needs no escape, raw or decoded: between two quotes.
    void appendQuoted(std::string_view text) {
        char *at = output_.room(text.size() + 2);
        *at++ = '"';
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '"';
        output_.advance(at);
    }

    void appendText(std::string_view text) {
        if (!settings_.raw && IsPlainJsonText(text)) {
            appendQuoted(text);
            return;
        }
        escaped_.clear();
        if (settings_.raw) {
            AppendJsonByteString(escaped_, text);
        } else {
            AppendJsonString(escaped_, text);
        }
        output_.append(escaped_);
    }

    // JSON has no spelling for NaN or the infinities; as strings they would
    // turn the whole column into text for its readers. JSON readers take
    // "-0" for the integer 0, which has no sign: -0 is written "-0.0".
    void appendNumber(double number) {
        if (number == 0 && std::signbit(number)) {
            output_.append(kNegativeZero);
        } else if (std::isfinite(number)) {
            output_.advance(WriteNumber(output_.room(kMostNumberTextSize), number));
        } else {
            output_.append(kNull);
        }
    }

    static constexpr std::string_view kNull = "null";
    static constexpr std::string_view kNegativeZero = "-0.0";
    static constexpr std::string_view kLineEnd = "}\n";

    OutputBuffer output_;
    WriterSettings settings_;
    std::vector<std::string> keys_;  // each an escaped key and its colon
    std::string escaped_;            // a text as its JSON string
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeJsonLinesWriter(const WriterTarget &target,
                                                                const WriterSettings &settings) {
    return std::unique_ptr<RecordWriter>(std::make_unique<JsonLinesWriter>(target.stream, settings));
}

}  // namespace zazid::rfxdump
