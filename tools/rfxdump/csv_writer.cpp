// CSV as RFC 4180 has it: fields separated by commas, records ended by CRLF,
// a field quoted when it holds a comma, a double quote, CR or LF, with its
// double quotes doubled; a header row of the column names. An empty text is
// "" and a field without a value nothing, so that readers tell them apart;
// a record of one field without a value is "" too, as readers skip blank
// lines.
#include "tools/rfxdump/character_set.h"
#include "tools/rfxdump/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

constexpr CharacterSet kForcesQuoting(",\"\r\n");
constexpr std::string_view kEmptyText = "\"\"";

void QuoteCsvField(std::string &out, size_t fieldStart) {
    const std::string_view appended = std::string_view(out).substr(fieldStart);
    if (appended.empty()) {
        out += kEmptyText;
        return;
    }
    if (!kForcesQuoting.anyIn(appended)) return;
    const std::string field(appended);
    out.resize(fieldStart);
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

constexpr DelimitedFormat kCsv{',', "\r\n", QuoteCsvField, "", kEmptyText};

}  // namespace

bool WriteLine(std::FILE *out, const std::string &line) {
    return std::fwrite(line.data(), 1, line.size(), out) == line.size();
}

host::Result<std::unique_ptr<RecordWriter>> MakeCsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, kCsv);
}

}  // namespace zazid::rfxdump
