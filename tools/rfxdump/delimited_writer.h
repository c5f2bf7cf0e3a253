// The writer that CSV and TSV share: one line per record, fields between
// separators, each field made safe by its format's own rule.
#pragma once

#include <string>
#include <string_view>

#include "tools/rfxdump/record_writer.h"

namespace zazid::rfxdump {

struct DelimitedFormat {
    char separator;
    std::string_view recordEnd;
    // Rewrites out's text from fieldStart on, a field just appended, into
    // the form the format allows.
    void (*encodeField)(std::string &out, size_t fieldStart);
    // Whether a field without a value is the --null text encoded like any
    // field, or that text as given.
    bool encodeNullText;
};

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format);

}  // namespace zazid::rfxdump
