// One database file opened the way a host opens it: the shared session over
// the input bytes through the linked entry points, and the checking host
// bound to every output routine. Checks that the record and the stream were
// made, and that the stream hands the HostFile back when it is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/checking_host.h"
#include "testkit/filter_session.h"

namespace zazid::fuzz {

struct SessionOptions {
    std::optional<uint32_t> bufferKB;  // option 112; unset gives the default buffer
    int32_t queryAnswer = 0;           // 0 selects 64-bit positioning
    bool seek64 = true;
    bool tell64 = true;
};

class FilterSession : public testkit::FilterSession {
public:
    FilterSession(const uint8_t *data, size_t size, const SessionOptions &options);
    ~FilterSession();

    // VwStreamOpen; returns its result and tells the host whether the
    // per-field checks apply.
    int32_t open();

    CheckingHost &host() { return host_; }

private:
    CheckingHost host_;
};

}  // namespace zazid::fuzz
