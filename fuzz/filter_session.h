// One database file opened the way a host opens it: an in-memory HostFile
// over the input bytes, an instance record, a stream, and the checking host
// bound to every output routine. Releases everything in the host's order and
// checks that the stream hands the HostFile back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/checking_host.h"
#include "host/testing/instrumented_file.h"

namespace zazid::fuzz {

struct SessionOptions {
    std::optional<uint32_t> bufferKB;  // option 112; unset gives the default buffer
    int32_t queryAnswer = 0;           // 0 selects 64-bit positioning
    bool seek64 = true;
    bool tell64 = true;
};

class FilterSession {
public:
    FilterSession(const uint8_t *data, size_t size, const SessionOptions &options);
    ~FilterSession();
    FilterSession(const FilterSession &) = delete;
    FilterSession &operator=(const FilterSession &) = delete;

    // VwStreamOpen; returns its result and tells the host whether the
    // per-field checks apply.
    int32_t open();

    host::InstrumentedFile &file() { return file_; }
    RfxStream *stream() { return stream_; }
    RfxProc *proc() { return proc_; }
    CheckingHost &host() { return host_; }

private:
    host::InstrumentedFile file_;
    RfxProc *proc_ = nullptr;
    RfxStream *stream_ = nullptr;
    CheckingHost host_;
};

}  // namespace zazid::fuzz
