// Tab-separated values in PostgreSQL's text format: fields separated by
// tabs, records ended by LF, and the characters that would break that
// layout written as escapes: \t, \n, \r and \\. A header row of the column
// names. A field without a value is \N, or the --null text escaped like any
// value.
#include "tools/rfxdump/copy_escape.h"
#include "tools/rfxdump/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

void EscapeTsvField(std::string &out, size_t fieldStart) {
    const std::string_view appended = std::string_view(out).substr(fieldStart);
    if (!kCopyEscaped.anyIn(appended)) return;
    const std::string field(appended);
    out.resize(fieldStart);
    for (const char c : field) AppendCopyEscaped(out, c);
}

constexpr DelimitedFormat kTsv{'\t', "\n", EscapeTsvField, "\\N", ""};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, kTsv);
}

}  // namespace zazid::rfxdump
