/*
 * Switches the faults and the process-wide option in the one ServiceState that Services() returns,
 * and copies its counters out as plain numbers.
 */
#include "host/testing/service_controls.h"

namespace zazid::host {

void ResetServices() {
    ServiceState &state = Services();
    state.allocationFails = false;
    state.lockFails = false;
    state.processBufferOption = kOptionUnset;
    ClearThreadBufferOption();
    state.allocations = 0;
    state.frees = 0;
    state.locks = 0;
    state.unlocks = 0;
    state.optionQueries = 0;
    state.lastAllocSize = 0;
    // liveBlocks tracks real blocks; they stay live until freed.
}

void SetAllocationFailure(bool fail) { Services().allocationFails = fail; }
void SetLockFailure(bool fail) { Services().lockFails = fail; }

void SetBufferOption(std::optional<uint32_t> kilobytes) {
    // Widening to 64 bits keeps every 32-bit value, even 0xFFFFFFFF, distinct from the unset mark
    // of -1.
    Services().processBufferOption =
        kilobytes.has_value() ? static_cast<int64_t>(*kilobytes) : kOptionUnset;
}

// Each counter is loaded on its own, so while other threads use the services the numbers may
// belong to slightly different moments.
ServiceCounts GetServiceCounts() {
    const ServiceState &state = Services();
    ServiceCounts counts;
    counts.allocations = state.allocations.load();
    counts.frees = state.frees.load();
    counts.locks = state.locks.load();
    counts.unlocks = state.unlocks.load();
    counts.liveBlocks = state.liveBlocks.load();
    counts.optionQueries = state.optionQueries.load();
    counts.lastAllocSize = state.lastAllocSize.load();
    return counts;
}

}  // namespace zazid::host
