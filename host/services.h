// The reference host's memory and option services, which the filter library
// resolves from the host process: SYSNativeAlloc, SYSNativeLock,
// SYSNativeUnlock, SYSNativeFree and UTGetGlobalOption (declared in
// zazid/filter.h). They are defined in libzazid_host, so every program that
// links it can load the filter.
//
// Option 112, the filter's read buffer in kilobytes, is answered per thread:
// a host sets it around VwLocalUp for the file it opens, so files opened on
// several threads each get their own buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace zazid::host {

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

// Stored in processBufferOption while it is unset.
inline constexpr int64_t kOptionUnset = -1;

// What the services count and the faults they can be made to show. Only the
// testing library, built from the same objects, reaches it; libzazid_host
// does not export it, so in an installed host the faults stay off.
struct ServiceState {
    std::atomic<bool> allocationFails{false};  // SYSNativeAlloc gives handle 0
    std::atomic<bool> lockFails{false};        // SYSNativeLock gives no address
    // Option 112 for threads that set none of their own.
    std::atomic<int64_t> processBufferOption{kOptionUnset};

    std::atomic<int64_t> allocations{0};  // successful SYSNativeAlloc calls
    std::atomic<int64_t> frees{0};        // SYSNativeFree calls on a live handle
    std::atomic<int64_t> locks{0};        // SYSNativeLock calls that gave an address
    std::atomic<int64_t> unlocks{0};
    std::atomic<int64_t> liveBlocks{0};     // allocated and not yet freed
    std::atomic<int64_t> optionQueries{0};  // UTGetGlobalOption calls
    std::atomic<uint32_t> lastAllocSize{0};
};

ServiceState &Services();

// Unsets the calling thread's option 112.
void ClearThreadBufferOption();

}  // namespace zazid::host
