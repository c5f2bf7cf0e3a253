// One database opened in the loaded filter with the counting host, as a host
// would drive it: the shared session over the file's bytes in memory, with
// the read buffer chosen through option 112.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/counting_host.h"
#include "testkit/filter_session.h"
#include "zazid/host/filter_library.h"

namespace zazid::bench {

// The filter library, loaded once per process.
const host::FilterLibrary &Filter();

class FilterSession : public testkit::FilterSession {
public:
    FilterSession(const std::vector<uint8_t> &bytes, uint32_t bufferKilobytes);

    CountingHost host;
};

// The buffer, in kilobytes, that holds the whole file.
uint32_t WholeFileKilobytes(size_t fileSize);

}  // namespace zazid::bench
