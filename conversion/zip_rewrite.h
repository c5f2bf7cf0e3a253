// Rewrites a zip archive entry by entry, passing the entries chosen through
// a transformation of their uncompressed bytes and copying the others as
// they are: the way to change one part of a file that a library wrote as a
// zip archive (a workbook's sheets).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

// Takes an entry's uncompressed bytes piece by piece and appends what the
// entry is to hold instead to `out`.
class EntryTransform {
public:
    virtual ~EntryTransform() = default;
    virtual void take(std::string_view piece, std::string &out) = 0;
    // The entry's bytes are all taken: the rest of what it holds.
    virtual void finish(std::string &out) = 0;
    // Once finished: whether the entry was transformed, or why it could not be.
    virtual host::Result<void> result() const { return {}; }
};

// The transformation of the entry with this name; null copies it as it is.
using TransformFor = std::function<std::unique_ptr<EntryTransform>(std::string_view name)>;

// Rewrites the archive at `path`: read from the file as it is, written anew
// under the same name with the same permissions. Archives of the 32-bit zip
// format only (no entry or archive of 4 GiB or more). The reason when it
// cannot; the file at `path` is then incomplete.
host::Result<void> RewriteZipEntries(const std::string &path, const TransformFor &transformFor);

}  // namespace zazid::rfxdump
