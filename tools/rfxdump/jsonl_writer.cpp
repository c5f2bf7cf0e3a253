// JSON Lines: one object per record, keyed by the column names, on a line of
// its own. Texts and dates are strings, numbers and integers JSON numbers, a
// field without a value null, and so is a number JSON cannot write (NaN, an
// infinity). With -e raw a text is the string of the characters U+0000 to
// U+00FF numbered by its stored bytes.
#include <cmath>

#include "tools/rfxdump/output_buffer.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/value_text.h"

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

    void write(const host::Record &record) override {
        std::string &line = output_.text();
        line += '{';
        for (size_t i = 0; i < record.values.size() && i < keys_.size(); ++i) {
            if (i > 0) line += ',';
            line += keys_[i];
            appendValue(line, record.values[i]);
        }
        line += "}\n";
        output_.lineDone();
    }

    bool takesRows() const override { return true; }

    void writeRow(const BatchRow &row) override {
        std::string &line = output_.text();
        line += '{';
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        size_t key = 0;
        for (; key < columns.size() && key < keys_.size(); ++key) {
            if (key > 0) line += ',';
            line += keys_[key];
            appendColumnValue(line, columns[key], row.row, row.dates);
        }
        for (size_t i = 0; i < row.extraIntegers.size() && key < keys_.size(); ++i, ++key) {
            if (key > 0) line += ',';
            line += keys_[key];
            AppendInteger(line, row.extraIntegers[i]);
        }
        line += "}\n";
        output_.lineDone();
    }

    std::optional<std::string> finish() override { return output_.finish(); }

private:
    void appendColumnValue(std::string &line, const host::ColumnValues &column, size_t row,
                           DateTexts &dates) {
        if (column.present[row] == 0) {
            line += "null";
            return;
        }
        switch (column.kind) {
            case host::FieldKind::Text: appendText(line, column.textAt(row)); return;
            case host::FieldKind::Number: appendNumber(line, column.numbers[row]); return;
            case host::FieldKind::Date:
                line += '"';
                AppendColumnNumber(line, column, row, dates);
                line += '"';
                return;
            case host::FieldKind::Integer:
            case host::FieldKind::Other: AppendColumnNumber(line, column, row, dates); return;
        }
    }

    void appendText(std::string &line, std::string_view text) {
        if (settings_.raw) {
            AppendJsonByteString(line, text);
        } else {
            AppendJsonString(line, text);
        }
    }

    // JSON has no spelling for NaN or the infinities; as strings they would
    // turn the whole column into text for its readers.
    static void appendNumber(std::string &line, double number) {
        if (std::isfinite(number)) {
            AppendNumber(line, number);
        } else {
            line += "null";
        }
    }

    void appendValue(std::string &line, const host::Value &value) {
        if (std::holds_alternative<host::NullValue>(value)) {
            line += "null";
        } else if (const auto *text = std::get_if<host::Text>(&value)) {
            appendText(line, settings_.raw ? text->bytes : text->utf8);
        } else if (const auto *number = std::get_if<double>(&value)) {
            appendNumber(line, *number);
        } else if (const auto *date = std::get_if<host::CalendarDate>(&value)) {
            // A date's text needs no escaping: its quotes are all it takes.
            line += '"';
            AppendIsoDate(line, *date);
            line += '"';
        } else {
            AppendInteger(line, std::get<int32_t>(value));
        }
    }

    OutputBuffer output_;
    WriterSettings settings_;
    std::vector<std::string> keys_;  // each an escaped key and its colon
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeJsonLinesWriter(const WriterTarget &target,
                                                                const WriterSettings &settings) {
    return std::unique_ptr<RecordWriter>(std::make_unique<JsonLinesWriter>(target.stream, settings));
}

}  // namespace zazid::rfxdump
