// The reference host's memory and option services.
//
// Memory blocks live in a table keyed by handle; handles count up from 1, so
// a stale or made-up handle is recognised rather than dereferenced. A new
// block is filled with a marker byte, not zero, so a filter that forgets to
// clear what it allocated shows it. The table is guarded by one mutex; the
// counters, the faults and the process-wide option are atomics, so they can
// be read without it.
#include "host/services.h"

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

thread_local std::optional<uint32_t> threadBufferOption;

std::optional<uint32_t> BufferOption() {
    if (threadBufferOption.has_value()) return threadBufferOption;
    const int64_t value = Services().processBufferOption.load();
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

ServiceState &Services() {
    static ServiceState state;
    return state;
}

ScopedThreadBufferOption::ScopedThreadBufferOption(std::optional<uint32_t> kilobytes)
    : previous_(threadBufferOption) {
    threadBufferOption = kilobytes;
}

ScopedThreadBufferOption::~ScopedThreadBufferOption() { threadBufferOption = previous_; }

void ClearThreadBufferOption() { threadBufferOption.reset(); }

}  // namespace zazid::host

using zazid::host::Services;

extern "C" {

__attribute__((visibility("default"))) uintptr_t SYSNativeAlloc(uint32_t size) {
    if (Services().allocationFails) return 0;
    const uintptr_t handle = zazid::host::AllocateBlock(size);
    if (handle == 0) return 0;
    ++Services().allocations;
    ++Services().liveBlocks;
    Services().lastAllocSize = size;
    return handle;
}

__attribute__((visibility("default"))) void *SYSNativeLock(uintptr_t handle) {
    if (Services().lockFails) return nullptr;
    void *address = zazid::host::BlockAddress(handle);
    if (address != nullptr) ++Services().locks;
    return address;
}

__attribute__((visibility("default"))) int32_t SYSNativeUnlock(uintptr_t handle) {
    if (zazid::host::BlockAddress(handle) == nullptr) return zazid::host::kServiceFailed;
    ++Services().unlocks;
    return 0;
}

__attribute__((visibility("default"))) int32_t SYSNativeFree(uintptr_t handle) {
    if (!zazid::host::ReleaseBlock(handle)) return zazid::host::kServiceFailed;
    ++Services().frees;
    --Services().liveBlocks;
    return 0;
}

__attribute__((visibility("default"))) int32_t UTGetGlobalOption(int32_t option, void *value16,
                                                                 uint32_t *size) {
    ++Services().optionQueries;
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
