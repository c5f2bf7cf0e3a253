// The manifest (--manifest): one JSON line per input that says what was
// read and what was written, so that an archivist can show later that
// nothing was lost: the input's size, SHA-256, fields and record counts, its
// damaged values or why it was refused, each output's path, size, SHA-256
// and rows, the versions of rfxdump and the filter, the code page its texts
// were read in (code_page: chosen, certain, candidates with scores) and the
// options used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zazid/host/code_page.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

struct ManifestContext {
    std::string rfxdumpVersion;
    std::string filterPath;
    std::string filterVersion;  // the filter's version marker
    std::vector<std::string> arguments;
    bool writesOutput = true;  // false with --check
};

// What the manifest records of an input that could be opened.
struct InputFacts {
    uint64_t size = 0;
    std::optional<std::string> sha256;  // nothing when it could not be made
    std::vector<std::pair<std::string, std::string>> fields;  // column name, kind
    uint64_t recordsInIndex = 0;
};

// What was read of one input and written of it, as its manifest line
// records it; the pointers are null where there is nothing to record.
struct ManifestEntry {
    std::string_view input;
    std::string_view output;
    bool outputIsFile = true;  // false: standard output, whose bytes are not kept
    bool converted = false;    // the output is complete
    uint64_t recordsRead = 0;
    uint64_t recordsWritten = 0;
    uint64_t damagedValues = 0;
    uint64_t damagedRecords = 0;
    const host::Error *refusal = nullptr;           // why the input could not be read
    const host::CodePageChoice *codePage = nullptr; // the texts' code page, once opened
    const InputFacts *facts = nullptr;              // of an input that could be opened
};

// The manifest's line for one input, its outputs in place.
std::string ManifestLine(const ManifestContext &context, const ManifestEntry &entry);

}  // namespace zazid::rfxdump
