// The reference host's memory and option services.
//
// Memory blocks live in a table keyed by handle; handles count up from 1, so
// a stale or made-up handle is recognised rather than dereferenced. A new
// block is filled with a marker byte, not zero, so a filter that forgets to
// clear what it allocated shows it. Everything is guarded by one mutex; the
// counters and the process-wide option are atomics, so they can be read
// without it.
#include "host/services.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "zazid/filter.h"

namespace zazid::host {
namespace {

// What a fresh block holds before its user clears it.
constexpr unsigned char kFreshBlockByte = 0xA5;
// Status of a service call that did not do what was asked.
constexpr int32_t kServiceFailed = 1;
// The smallest value area that can hold option 112.
constexpr uint32_t kOptionValueBytes = sizeof(uint32_t);
// Stored in the process-wide option when it is unset.
constexpr int64_t kOptionUnset = -1;

struct Block {
    void *address = nullptr;
    uint32_t size = 0;
};

struct BlockTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextHandle = 1;
};

BlockTable &Blocks() {
    static BlockTable table;
    return table;
}

struct Counters {
    std::atomic<int64_t> allocations{0};
    std::atomic<int64_t> frees{0};
    std::atomic<int64_t> locks{0};
    std::atomic<int64_t> unlocks{0};
    std::atomic<int64_t> liveBlocks{0};
    std::atomic<int64_t> optionQueries{0};
    std::atomic<uint32_t> lastAllocSize{0};
};

Counters &Count() {
    static Counters counters;
    return counters;
}

std::atomic<bool> allocationFails{false};
std::atomic<bool> lockFails{false};
std::atomic<int64_t> processBufferOption{kOptionUnset};
thread_local std::optional<uint32_t> threadBufferOption;

std::optional<uint32_t> BufferOption() {
    if (threadBufferOption.has_value()) return threadBufferOption;
    const int64_t value = processBufferOption.load();
    if (value == kOptionUnset) return std::nullopt;
    return static_cast<uint32_t>(value);
}

uintptr_t AllocateBlock(uint32_t size) {
    // A block of zero bytes still gets an address of its own.
    void *address = std::malloc(size == 0 ? 1 : size);
    if (address == nullptr) return 0;
    std::memset(address, kFreshBlockByte, size);

    BlockTable &table = Blocks();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uintptr_t handle = table.nextHandle++;
    table.blocks.emplace(handle, Block{address, size});
    return handle;
}

void *BlockAddress(uintptr_t handle) {
    BlockTable &table = Blocks();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.blocks.find(handle);
    return found == table.blocks.end() ? nullptr : found->second.address;
}

bool ReleaseBlock(uintptr_t handle) {
    void *address = nullptr;
    {
        BlockTable &table = Blocks();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto found = table.blocks.find(handle);
        if (found == table.blocks.end()) return false;
        address = found->second.address;
        table.blocks.erase(found);
    }
    std::free(address);
    return true;
}

}  // namespace

void ResetServices() {
    allocationFails = false;
    lockFails = false;
    processBufferOption = kOptionUnset;
    threadBufferOption.reset();
    Counters &counters = Count();
    counters.allocations = 0;
    counters.frees = 0;
    counters.locks = 0;
    counters.unlocks = 0;
    counters.optionQueries = 0;
    counters.lastAllocSize = 0;
    // liveBlocks tracks real blocks; they stay live until freed.
}

void SetAllocationFailure(bool fail) { allocationFails = fail; }
void SetLockFailure(bool fail) { lockFails = fail; }

void SetBufferOption(std::optional<uint32_t> kilobytes) {
    processBufferOption = kilobytes.has_value() ? static_cast<int64_t>(*kilobytes) : kOptionUnset;
}

void SetThreadBufferOption(std::optional<uint32_t> kilobytes) { threadBufferOption = kilobytes; }

ScopedThreadBufferOption::ScopedThreadBufferOption(std::optional<uint32_t> kilobytes)
    : previous_(threadBufferOption) {
    threadBufferOption = kilobytes;
}

ScopedThreadBufferOption::~ScopedThreadBufferOption() { threadBufferOption = previous_; }

ServiceCounts GetServiceCounts() {
    const Counters &counters = Count();
    ServiceCounts counts;
    counts.allocations = counters.allocations.load();
    counts.frees = counters.frees.load();
    counts.locks = counters.locks.load();
    counts.unlocks = counters.unlocks.load();
    counts.liveBlocks = counters.liveBlocks.load();
    counts.optionQueries = counters.optionQueries.load();
    counts.lastAllocSize = counters.lastAllocSize.load();
    return counts;
}

}  // namespace zazid::host

using zazid::host::Count;

extern "C" {

__attribute__((visibility("default"))) uintptr_t SYSNativeAlloc(uint32_t size) {
    if (zazid::host::allocationFails) return 0;
    const uintptr_t handle = zazid::host::AllocateBlock(size);
    if (handle == 0) return 0;
    ++Count().allocations;
    ++Count().liveBlocks;
    Count().lastAllocSize = size;
    return handle;
}

__attribute__((visibility("default"))) void *SYSNativeLock(uintptr_t handle) {
    if (zazid::host::lockFails) return nullptr;
    void *address = zazid::host::BlockAddress(handle);
    if (address != nullptr) ++Count().locks;
    return address;
}

__attribute__((visibility("default"))) int32_t SYSNativeUnlock(uintptr_t handle) {
    if (zazid::host::BlockAddress(handle) == nullptr) return zazid::host::kServiceFailed;
    ++Count().unlocks;
    return 0;
}

__attribute__((visibility("default"))) int32_t SYSNativeFree(uintptr_t handle) {
    if (!zazid::host::ReleaseBlock(handle)) return zazid::host::kServiceFailed;
    ++Count().frees;
    --Count().liveBlocks;
    return 0;
}

__attribute__((visibility("default"))) int32_t UTGetGlobalOption(int32_t option, void *value16,
                                                                 uint32_t *size) {
    ++Count().optionQueries;
    if (option != RFX_OPTION_BUFFER_KB || value16 == nullptr || size == nullptr ||
        *size < zazid::host::kOptionValueBytes) {
        return zazid::host::kServiceFailed;
    }
    const std::optional<uint32_t> kilobytes = zazid::host::BufferOption();
    if (!kilobytes.has_value()) return zazid::host::kServiceFailed;
    std::memcpy(value16, &*kilobytes, sizeof(uint32_t));
    *size = zazid::host::kOptionValueBytes;
    return 0;
}

}  // extern "C"
