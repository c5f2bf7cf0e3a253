// The writer that CSV and TSV share: one line per record, fields between
// separators, each field made safe by its format's own rule.
#pragma once

#include <string>
#include <string_view>

#include "conversion/output_buffer.h"
#include "conversion/record_writer.h"

namespace zazid::rfxdump {

// The most bytes a format's writeText writes for a text of `size` bytes:
// every byte escaped or doubled, and quotes around; with room for the
// single quote --spreadsheet-safe may put before it.
constexpr size_t EncodedTextBound(size_t size) { return 2 * size + 4; }
// EncodedTextBound summed over `count` texts of `size` bytes in all.
constexpr size_t EncodedTextsBound(size_t size, size_t count) {
    return 2 * size + count * EncodedTextBound(0);
}

struct DelimitedFormat {
    char separator;
    std::string_view recordEnd;  // one or two bytes
    // Writes a text at `at` in the form the format allows (an empty one
    // included), at most EncodedTextBound(text.size()) bytes, and returns
    // the end of what it wrote.
    char *(*writeText)(char *at, std::string_view text);
    // Writes a text equal to the --null text in a form that differs from
    // it and reads back as the same text, in as much room as writeText.
    char *(*writeNullLookalike)(char *at, std::string_view text);
    // A field without a value when no --null text is given, as it is written.
    std::string_view defaultNull;
    // A record whose line would be blank (one field, without a value), which
    // readers would skip as no record at all.
    std::string_view blankRecord;
    // Set when the format cannot hold a NUL character in a decoded text:
    // writeText leaves NULs out, the writer counts them and names the format
    // so in its alterations. Empty when NULs are written as they are.
    std::string_view nulRefuser = {};
};

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format);

}  // namespace zazid::rfxdump
