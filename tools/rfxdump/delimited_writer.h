// The writer that CSV and TSV share: one line per record, fields between
// separators, each field made safe by its format's own rule.
#pragma once

#include <string>
#include <string_view>

#include "tools/rfxdump/output_buffer.h"
#include "tools/rfxdump/record_writer.h"

namespace zazid::rfxdump {

struct DelimitedFormat {
    char separator;
    std::string_view recordEnd;
    // Appends a text to out in the form the format allows (an empty one
    // included).
    void (*appendText)(OutputBuffer &out, std::string_view text);
    // A field without a value when no --null text is given, as it is written.
    std::string_view defaultNull;
    // A record whose line would be blank (one field, without a value), which
    // readers would skip as no record at all.
    std::string_view blankRecord;
};

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format);

}  // namespace zazid::rfxdump
