// Tab-separated values in PostgreSQL's text format: fields separated by
// tabs, records ended by LF, and the characters that would break that
// layout written as escapes: \t, \n, \r and \\. A header row of the column
// names. A field without a value is \N, or the --null text escaped like any
// value.
#include "tools/rfxdump/character_set.h"
#include "tools/rfxdump/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

constexpr CharacterSet kNeedsEscape("\t\n\r\\");

void AppendEscaped(std::string &out, char c) {
    switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
    }
}

void EscapeTsvField(std::string &out, size_t fieldStart) {
    const std::string_view appended = std::string_view(out).substr(fieldStart);
    if (!kNeedsEscape.anyIn(appended)) return;
    const std::string field(appended);
    out.resize(fieldStart);
    for (const char c : field) AppendEscaped(out, c);
}

constexpr DelimitedFormat kTsv{'\t', "\n", EscapeTsvField, "\\N", ""};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, kTsv);
}

}  // namespace zazid::rfxdump
