// Controls over the reference host's services for tests, fuzzing and
// benchmarks: make allocation or locking fail, set or unset option 112 for
// the whole process, and read what the services counted. They live in the
// testing library only; the installed libzazid_host has none of them. They
// are safe to use from several threads.
#pragma once

#include <cstdint>
#include <optional>

#include "host/services.h"

namespace zazid::host {

// Back to the defaults: allocation and locking succeed, option 112 unset
// (process-wide and for the calling thread), counters at zero. liveBlocks is
// not a counter but the number of blocks still allocated, and keeps it.
void ResetServices();

// While set, SYSNativeAlloc gives handle 0.
void SetAllocationFailure(bool fail);
// While set, SYSNativeLock gives no address.
void SetLockFailure(bool fail);

// Option 112 for the whole process; nullopt makes UTGetGlobalOption answer
// that it has no such option. A thread's own value (ScopedThreadBufferOption)
// takes precedence while it is set.
void SetBufferOption(std::optional<uint32_t> kilobytes);

struct ServiceCounts {
    int64_t allocations = 0;   // successful SYSNativeAlloc calls
    int64_t frees = 0;         // SYSNativeFree calls on a live handle
    int64_t locks = 0;         // SYSNativeLock calls that gave an address
    int64_t unlocks = 0;
    int64_t liveBlocks = 0;    // allocated and not yet freed
    int64_t optionQueries = 0; // UTGetGlobalOption calls
    uint32_t lastAllocSize = 0;
};
ServiceCounts GetServiceCounts();

}  // namespace zazid::host
