// Tab-separated values: fields separated by tabs, records ended by LF, and
// the characters that would break that layout written as escapes: \t, \n,
// \r and \\. A header row of the column names. A field without a value is
// the --null text as given (empty by default).
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

void AppendTsvField(std::string &line, const std::string &field) {
    for (const char c : field) {
        switch (c) {
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\\':
                line += "\\\\";
                break;
            default:
                line += c;
        }
    }
}

class TsvWriter final : public RecordWriter {
public:
    TsvWriter(std::FILE *out, WriterSettings settings) : out_(out), settings_(std::move(settings)) {}

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        line_.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line_ += '\t';
            AppendTsvField(line_, columns[i]);
        }
        line_ += '\n';
        ok_ = WriteLine(out_, line_) && ok_;
    }

    void write(const host::Record &record) override {
        line_.clear();
        for (size_t i = 0; i < record.values.size(); ++i) {
            if (i > 0) line_ += '\t';
            if (std::holds_alternative<host::NullValue>(record.values[i])) {
                line_ += settings_.nullText;  // as given, so that a marker like \N stays one
            } else {
                AppendTsvField(line_, ValueText(record.values[i], settings_.raw, ""));
            }
        }
        line_ += '\n';
        ok_ = WriteLine(out_, line_) && ok_;
    }

    std::optional<std::string> finish() override {
        if (std::fflush(out_) != 0 || !ok_) return "cannot write the output";
        return std::nullopt;
    }

private:
    std::FILE *out_;
    WriterSettings settings_;
    std::string line_;
    bool ok_ = true;
};

}  // namespace

std::unique_ptr<RecordWriter> MakeTsvWriter(std::FILE *out, WriterSettings settings) {
    return std::make_unique<TsvWriter>(out, std::move(settings));
}

}  // namespace zazid::rfxdump
