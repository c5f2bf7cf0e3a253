// Tab-separated values in PostgreSQL's text format: fields separated by
// tabs, records ended by LF, and the characters that would break that
// layout written as escapes: \t, \n, \r and \\. A header row of the column
// names. A field without a value is \N, or the --null text escaped like any
// value.
#include <cstring>

#include "tools/rfxdump/copy_escape.h"
#include "tools/rfxdump/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

char *WriteTsvField(char *at, std::string_view text) {
    if (!CopyEscaped::anyIn(text)) {
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    for (const char c : text) at = WriteCopyEscaped(at, c);
    return at;
}

// At most four bytes for the first byte, two for each other one.
char *WriteTsvNullLookalike(char *at, std::string_view text) {
    if (text.empty()) return at;  // never the case: an empty --null is refused for TSV
    const auto first = static_cast<unsigned char>(text[0]);
    *at++ = '\\';
    *at++ = static_cast<char>('0' + (first >> 6));
    *at++ = static_cast<char>('0' + (first >> 3 & 7));
    *at++ = static_cast<char>('0' + (first & 7));
    return WriteTsvField(at, text.substr(1));
}

constexpr DelimitedFormat kTsv{'\t', "\n", WriteTsvField, WriteTsvNullLookalike, "\\N", ""};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, kTsv);
}

}  // namespace zazid::rfxdump
