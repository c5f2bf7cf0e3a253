// Tab-separated values in PostgreSQL's text format: fields separated by
// tabs, records ended by LF, and the characters that would break that
// layout written as escapes: \t, \n, \r and \\. A header row of the column
// names. A field without a value is \N, or the --null text escaped like any
// value.
#include "tools/rfxdump/copy_escape.h"
#include "tools/rfxdump/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

void AppendTsvField(OutputBuffer &out, std::string_view text) {
    if (!CopyEscaped::anyIn(text)) {
        out.append(text);
        return;
    }
    std::string escaped;
    for (const char c : text) AppendCopyEscaped(escaped, c);
    out.append(escaped);
}

constexpr DelimitedFormat kTsv{'\t', "\n", AppendTsvField, "\\N", ""};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, kTsv);
}

}  // namespace zazid::rfxdump
