// CSV as RFC 4180 has it: fields separated by commas, records ended by CRLF,
// a field quoted when it holds a comma, a double quote, CR or LF, with its
// double quotes doubled; a header row of the column names.
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr const char *kRecordEnd = "\r\n";

void AppendCsvField(std::string &line, const std::string &field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

class CsvWriter final : public RecordWriter {
public:
    CsvWriter(std::FILE *out, WriterSettings settings) : out_(out), settings_(std::move(settings)) {}

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        line_.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line_ += ',';
            AppendCsvField(line_, columns[i]);
        }
        line_ += kRecordEnd;
        ok_ = WriteLine(out_, line_) && ok_;
    }

    void write(const host::Record &record) override {
        line_.clear();
        for (size_t i = 0; i < record.values.size(); ++i) {
            if (i > 0) line_ += ',';
            AppendCsvField(line_, ValueText(record.values[i], settings_.raw, settings_.nullText));
        }
        line_ += kRecordEnd;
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

bool WriteLine(std::FILE *out, const std::string &line) {
    return std::fwrite(line.data(), 1, line.size(), out) == line.size();
}

std::unique_ptr<RecordWriter> MakeCsvWriter(std::FILE *out, WriterSettings settings) {
    return std::make_unique<CsvWriter>(out, std::move(settings));
}

}  // namespace zazid::rfxdump
