// --resume: the inputs that an earlier run into the same directory, with the
// same options, converted whole, as its manifest recorded them; each such
// input whose input and output are still the files recorded is not
// converted again.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "conversion/manifest.h"
#include "tools/rfxdump/options.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

// What a manifest line says of an input whose output it recorded whole.
struct EarlierOutput {
    std::string line;  // the line as written, carried into the new manifest
    std::string inputSha256;
    std::string outputPath;
    uint64_t outputSize = 0;
    std::string outputSha256;
};

class EarlierRun {
public:
    // The manifest at `path`: its lines of inputs converted whole by the same
    // rfxdump and filter versions with the same options as these (those
    // that shape the outputs). No file there: an earlier run with nothing.
    static host::Result<EarlierRun> Read(const std::string &path, const Options &options,
                                         const ManifestContext &context);

    // The input's entry, or nullptr.
    const EarlierOutput *find(const std::string &input) const;

private:
    std::map<std::string, EarlierOutput> outputs_;  // by the input's name as given
};

// Whether the input and the output are still the files the entry recorded
// (the same SHA-256 digests, the output of the same size).
bool StillWhole(const EarlierOutput &earlier, const std::string &input);

// Whether two command lines make the same outputs of the same inputs: the
// options that shape an output are the same (--jobs, --quiet, --sync,
// --overwrite, --resume, --report, --manifest, --filter, whose version is
// compared on its own, and the inputs may differ).
bool SameOutputOptions(const Options &a, const Options &b);

}  // namespace zazid::rfxdump
