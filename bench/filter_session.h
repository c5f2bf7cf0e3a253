// One database opened in the loaded filter with the counting host, as a host
// would drive it: an instance record and a stream over the file's bytes in
// memory, with the read buffer chosen through option 112.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/counting_host.h"
#include "zazid/host/filter_library.h"
#include "host/testing/instrumented_file.h"

namespace zazid::bench {

// The filter library, loaded once per process.
const host::FilterLibrary &Filter();

class FilterSession {
public:
    FilterSession(const std::vector<uint8_t> &bytes, uint32_t bufferKilobytes);
    ~FilterSession();
    FilterSession(const FilterSession &) = delete;
    FilterSession &operator=(const FilterSession &) = delete;

    int32_t open();
    void section();
    void read();

    CountingHost host;
    host::InstrumentedFile &file() { return file_; }

private:
    const host::FilterEntryPoints &entry_;
    host::InstrumentedFile file_;
    RfxProc *proc_ = nullptr;
    RfxStream *stream_ = nullptr;
    RfxFileRecord fileRecord_{};
};

// The buffer, in kilobytes, that holds the whole file.
uint32_t WholeFileKilobytes(size_t fileSize);

}  // namespace zazid::bench
