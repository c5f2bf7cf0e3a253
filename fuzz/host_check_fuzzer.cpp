// Fuzz target: the reference host's own check of the input bytes as a
// database file: the walk of its structure at open, then, when it holds,
// the damage check of every record its index declares (each with every
// value present, and once with the values misaligned). Only the host's code
// runs: no filter, no output calls.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/layout_check.h"
#include "host/record_check.h"

namespace {

// Records checked per input at the most, so that each input stays fast
// (an index can declare three million).
constexpr uint64_t kMostRecords = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zazid::host;
    const std::span<const uint8_t> bytes(data, size);
    Result<DatabaseLayout> layout = CheckLayout(bytes);
    if (!layout) return 0;
    RecordCheck check(*layout, bytes);
    Record record;
    record.values.resize(layout->fieldTypes.size());
    const uint64_t records = std::min(layout->recordCount(), kMostRecords);
    for (uint64_t i = 0; i < records; ++i) {
        record.misaligned = i == 1;
        check.next(record);
    }
    return 0;
}
