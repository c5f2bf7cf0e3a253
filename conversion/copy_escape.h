// PostgreSQL's text format, which COPY reads and rfxdump's TSV is: the bytes
// inside a value that must be written as escapes, and their escapes.
#pragma once

#include <string>

#include "conversion/byte_scan.h"

namespace zazid::rfxdump {

using CopyEscaped = ByteScan<'\t', '\n', '\r', '\\'>;

// Writes c at `at`, as \t, \n, \r or \\ when it is one of CopyEscaped,
// and returns the end.
inline char *WriteCopyEscaped(char *at, char c) {
    char escape = 0;
    switch (c) {
        case '\t': escape = 't'; break;
        case '\n': escape = 'n'; break;
        case '\r': escape = 'r'; break;
        case '\\': escape = '\\'; break;
        default: *at = c; return at + 1;
    }
    at[0] = '\\';
    at[1] = escape;
    return at + 2;
}

// Appends c, as \t, \n, \r or \\ when it is one of CopyEscaped.
inline void AppendCopyEscaped(std::string &out, char c) {
    char escaped[2];
    out.append(escaped, static_cast<size_t>(WriteCopyEscaped(escaped, c) - escaped));
}

}  // namespace zazid::rfxdump
