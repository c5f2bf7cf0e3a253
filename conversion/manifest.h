// The manifest (--manifest): one JSON line per input that says what was
// read and what was written, so that an archivist can show later that
// nothing was lost: the input's size, SHA-256, fields and record counts, its
// damaged values or why it was refused, each output's path, size, SHA-256
// and rows, the versions of rfxdump and the filter, the code page its texts
// were read in (code_page: chosen, certain, candidates with scores) and the
// options used.
#pragma once

#include <string>
#include <vector>

#include "tools/rfxdump/converter.h"

namespace zazid::rfxdump {

struct ManifestContext {
    std::string rfxdumpVersion;
    std::string filterPath;
    std::string filterVersion;  // the filter's version marker
    std::vector<std::string> arguments;
    bool writesOutput = true;  // false with --check
};

// The manifest's line for one input, its outputs in place.
std::string ManifestLine(const ManifestContext &context, const Job &job,
                         const FileOutcome &outcome);

}  // namespace zazid::rfxdump
