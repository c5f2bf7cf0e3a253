// Whole conversions of a database for the robustness tests: the host's
// calling order (open, definitions, record loop, release) through a given set
// of entry points, recorded call by call, or checked call by call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/filter_session.h"
#include "fuzz/linked_entry_points.h"
#include "zazid/host/filter_library.h"
#include "host/testing/instrumented_file.h"

namespace zazid::robustness {

// The filter's entry points as linked into the test itself.
using fuzz::LinkedEntryPoints;

// How the in-memory host serves the file.
struct HostSetup {
    bool offer64 = true;                 // answer the 64-bit query with 0
    std::vector<host::FileFault> faults; // failures to inject
};

struct Conversion {
    int32_t openResult = -1;
    std::string dump;                              // one line per output call
    std::vector<std::vector<std::string>> records; // values of each record
    size_t definitions = 0;                        // field definitions sent
    int endBreaks = 0;
};

// Converts bytes through entry, recording every call. The buffer option is
// whatever the caller's services set.
Conversion ConvertRecorded(const host::FilterEntryPoints &entry, const std::vector<uint8_t> &bytes,
                           const HostSetup &setup);

// Converts bytes through the linked filter with the checking host, which
// aborts with a message on a broken invariant (one value per field, pieces
// of 0 to 128 bytes, a loop that ends, the stream restored after the
// definitions). Returns the counts of calls each HostFile slot received.
struct CheckedRun {
    int32_t openResult = -1;
    int64_t records = 0;
    int64_t slotCalls[host::kFileSlotCount] = {};
};
CheckedRun ConvertChecked(const std::vector<uint8_t> &bytes, std::optional<uint32_t> bufferKB,
                          const HostSetup &setup);

}  // namespace zazid::robustness
