// Tab-separated values in PostgreSQL's text format: fields separated by
// tabs, records ended by LF, and the characters that would break that
// layout written as escapes: \t, \n, \r and \\. A header row of the column
// names. A field without a value is \N, or the --null text escaped like any
// value. PostgreSQL's text cannot hold a NUL character, and COPY refuses a
// file with one: each is left out and counted (decoded texts; -e raw keeps
// the bytes as stored). A text equal to the --null text has its first byte
// as an octal escape (\ooo), so COPY, which compares a field with the
// marker before it reads escapes, keeps it a text.
#include <cstring>

#include "conversion/copy_escape.h"
#include "conversion/delimited_writer.h"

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

// A text equal to the --null text, its first byte as an octal escape and
// the rest as kWriteField writes it: at most four bytes for the first byte,
// two for each other one.
template <char *(*kWriteField)(char *, std::string_view)>
char *WriteTsvNullLookalike(char *at, std::string_view text) {
    if (text.empty()) return at;  // never the case: an empty --null is refused for TSV
    const auto first = static_cast<unsigned char>(text[0]);
    *at++ = '\\';
    *at++ = static_cast<char>('0' + (first >> 6));
    *at++ = static_cast<char>('0' + (first >> 3 & 7));
    *at++ = static_cast<char>('0' + (first & 7));
    return kWriteField(at, text.substr(1));
}

constexpr std::string_view kNulRefuser = "PostgreSQL's text format";
constexpr DelimitedFormat kTsv{'\t', "\n", WriteTsvField, WriteTsvNullLookalike<WriteTsvField>, "\\N", "",
                               kNulRefuser};
constexpr DelimitedFormat kRawTsv{'\t', "\n", WriteRawTsvField, WriteTsvNullLookalike<WriteRawTsvField>,
                                  "\\N", ""};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings) {
    return MakeDelimitedWriter(target.stream, settings, settings.raw ? kRawTsv : kTsv);
}

}  // namespace zazid::rfxdump
