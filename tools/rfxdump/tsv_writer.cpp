// Tab-separated values in PostgreSQL's text format: fields separated by
// tabs, records ended by LF, and the characters that would break that
// layout written as escapes: \t, \n, \r and \\. A header row of the column
// names. A field without a value is \N, or the --null text escaped like any
// value. PostgreSQL's text cannot hold a NUL character, and COPY refuses a
// file with one: each is left out and counted (decoded texts; -e raw keeps
// the bytes as stored).
#include <cstring>

#include "tools/rfxdump/copy_escape.h"
#include "tools/rfxdump/delimited_writer.h"

namespace zazid::rfxdump {
namespace {

using EscapedOrLeftOut = ByteScan<'\t', '\n', '\r', '\\', '\0'>;

// The text with its NULs left out (the writer counts them).
char *WriteTsvField(char *at, std::string_view text) {
    if (!EscapedOrLeftOut::anyIn(text)) {
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    for (const char c : text) {
        if (c != '\0') at = WriteCopyEscaped(at, c);
    }
    return at;
}

// The stored bytes as they are, NULs too.
char *WriteRawTsvField(char *at, std::string_view text) {
    if (!CopyEscaped::anyIn(text)) {
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    for (const char c : text) at = WriteCopyEscaped(at, c);
    return at;
}

constexpr std::string_view kNulRefuser = "PostgreSQL's text format";
constexpr DelimitedFormat kTsv{'\t', "\n", WriteTsvField, "\\N", "", kNulRefuser};
constexpr DelimitedFormat kRawTsv{'\t', "\n", WriteRawTsvField, "\\N", ""};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, settings.raw ? kRawTsv : kTsv);
}

}  // namespace zazid::rfxdump
