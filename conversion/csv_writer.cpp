// CSV as RFC 4180 has it: fields separated by commas, records ended by CRLF,
// a field quoted when it holds a comma, a double quote, CR or LF, with its
// double quotes doubled; a header row of the column names. An empty text is
// "" and a field without a value nothing, so that readers tell them apart;
// a record of one field without a value is "" too, as readers skip blank
// lines. A text equal to the --null text is quoted, as readers take only an
// unquoted field for the marker.
#include <algorithm>
#include <cstring>

#include "conversion/byte_scan.h"
#include "conversion/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

using ForcesQuoting = ByteScan<',', '"', '\r', '\n'>;
constexpr std::string_view kEmptyText = "\"\"";

char *WriteQuotedCsvField(char *at, std::string_view text) {
    *at++ = '"';
    for (const char c : text) {
        if (c == '"') *at++ = '"';
        *at++ = c;
    }
    *at++ = '"';
    return at;
}

char *WriteCsvField(char *at, std::string_view text) {
    if (text.empty()) return std::copy(kEmptyText.begin(), kEmptyText.end(), at);
    if (!ForcesQuoting::anyIn(text)) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    return WriteQuotedCsvField(at, text);
}

constexpr DelimitedFormat kCsv{',', "\r\n", WriteCsvField, WriteQuotedCsvField, "", kEmptyText};

}  // namespace

bool WriteLine(std::FILE *out, const std::string &line) {
    return std::fwrite(line.data(), 1, line.size(), out) == line.size();
}

host::Result<std::unique_ptr<RecordWriter>> MakeCsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, kCsv);
}

}  // namespace zazid::rfxdump
