// The reference host's memory and option services, which the filter library
// resolves from the host process: SYSNativeAlloc, SYSNativeLock,
// SYSNativeUnlock, SYSNativeFree and UTGetGlobalOption (declared in
// zazid/filter.h). They are defined in libzazid_host, so every program that
// links it can load the filter.
//
// The controls below let tests make allocation or locking fail and set or
// unset option 112 (the read buffer size in kilobytes). They are safe to use
// from several threads.
#pragma once

#include <cstdint>
#include <optional>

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
// that it has no such option.
void SetBufferOption(std::optional<uint32_t> kilobytes);
// Option 112 for the calling thread only; takes precedence over the
// process-wide value while set. Lets a host choose the buffer per file when
// files are opened on several threads.
void SetThreadBufferOption(std::optional<uint32_t> kilobytes);

// Sets the calling thread's option 112 for the lifetime of the object.
class ScopedThreadBufferOption {
public:
    explicit ScopedThreadBufferOption(std::optional<uint32_t> kilobytes);
    ~ScopedThreadBufferOption();
    ScopedThreadBufferOption(const ScopedThreadBufferOption &) = delete;
    ScopedThreadBufferOption &operator=(const ScopedThreadBufferOption &) = delete;

private:
    std::optional<uint32_t> previous_;
};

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
