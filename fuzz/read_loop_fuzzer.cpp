// Fuzz target: the whole calling order on the input bytes as a database
// file, through an in-memory host: open, the field definitions, the record
// loop, release. The checking host verifies every output call.
#include <cstddef>
#include <cstdint>

#include "fuzz/filter_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zazid::fuzz::FilterSession session(data, size, {});
    if (session.open() != RFX_OPEN_OK) return 0;
    session.host().runSection(session.stream());
    session.host().runReadLoop(session.stream(), 0);
    return 0;
}
