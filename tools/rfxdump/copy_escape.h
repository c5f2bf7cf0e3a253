// PostgreSQL's text format, which COPY reads and rfxdump's TSV is: the bytes
// inside a value that must be written as escapes, and their escapes.
#pragma once

#include <string>

#include "tools/rfxdump/byte_scan.h"

namespace zazid::rfxdump {

using CopyEscaped = ByteScan<'\t', '\n', '\r', '\\'>;

// Appends c, as \t, \n, \r or \\ when it is one of CopyEscaped.
inline void AppendCopyEscaped(std::string &out, char c) {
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

}  // namespace zazid::rfxdump
