// One database opened in the filter the way a host opens it, for tests,
// fuzzing and benchmarks: an instance record (VwAllocProc) and a stream
// (VwLocalUp) over an InstrumentedFile of the database's bytes, every call
// through the given entry points, and both released in the host's order
// (VwFreeProc, then VwLocalDown). The caller binds the output routines of a
// host of its own to proc().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/testing/instrumented_file.h"
#include "zazid/filter.h"
#include "zazid/host/filter_library.h"

namespace zazid::testkit {

class FilterSession {
public:
    // With bufferKilobytes the stream's buffer is that many kilobytes
    // (option 112 for the calling thread while the stream is made);
    // without, it is whatever the host services answer.
    FilterSession(const host::FilterEntryPoints &entry, std::vector<uint8_t> bytes,
                  std::optional<uint32_t> bufferKilobytes = std::nullopt);
    FilterSession(const host::FilterEntryPoints &entry, const uint8_t *data, size_t size,
                  std::optional<uint32_t> bufferKilobytes = std::nullopt);
    ~FilterSession();
    FilterSession(const FilterSession &) = delete;
    FilterSession &operator=(const FilterSession &) = delete;

    // VwStreamOpen into `into`, a host file record of at least the size of
    // RfxFileRecord; by default into fileRecord.
    int32_t open(void *into);
    int32_t open() { return open(&fileRecord); }
    int32_t section();
    int32_t read();
    int32_t readRecord(uint32_t position);
    uint32_t tell();

    // Frees the instance record and the stream now; gives the HostFile the
    // stream handed back. The destructor does it when nobody did.
    HostFile *release();

    const host::FilterEntryPoints &entry() const { return entry_; }
    host::InstrumentedFile &file() { return file_; }
    RfxProc *proc() { return proc_; }
    RfxStream *stream() { return stream_; }

    RfxFileRecord fileRecord{};

private:
    const host::FilterEntryPoints &entry_;
    host::InstrumentedFile file_;
    RfxProc *proc_ = nullptr;
    RfxStream *stream_ = nullptr;
    bool released_ = false;
};

}  // namespace zazid::testkit
