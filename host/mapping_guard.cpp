#include "host/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace zazid::host {
namespace {

// Maps guarded at the same time; one more map is read whole instead.
constexpr int kMostGuardedMaps = 4096;

// What the handler reads: lock-free atomics only, which a signal handler may
// touch. A slot is taken by its `taken` flag, then filled, then published
// by a non-zero start.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> size{0};
    std::atomic<bool> lost{false};
};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<uintptr_t>::is_always_lock_free &&
              std::atomic<size_t>::is_always_lock_free);

Slot slots[kMostGuardedMaps];
// The SIGBUS action before ours, and the page size: written once, before
// ours is installed.
struct sigaction previousAction{};
uintptr_t pageSize = 0;
std::once_flag installed;

// A SIGBUS that is not ours, handed on as the process would have had it.
void PassOn(int signal, siginfo_t *info, void *context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // The default action: it ends the process as soon as the handler
    // returns (the raised signal waits while this one is handled, and a
    // fault repeats when the touch is tried again).
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
}

// Zero pages over the rest of the guarded map that holds the address; false
// when no guarded map holds it. mmap is a plain system call on Linux, safe
// in a signal handler like the atomics it reads.
bool CoverLostPages(uintptr_t address) {
    for (Slot &slot : slots) {
        const uintptr_t start = slot.start.load(std::memory_order_acquire);
        if (start == 0 || address < start) continue;
        const size_t size = slot.size.load(std::memory_order_relaxed);
        if (address - start >= size) continue;
        const uintptr_t page = address & ~(pageSize - 1);
        void *zeros = mmap(reinterpret_cast<void *>(page), start + size - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) return false;
        slot.lost.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

extern "C" void OnBusError(int signal, siginfo_t *info, void *context) {
    // Only a fault of a touch carries the address touched.
    const bool fault = info != nullptr && info->si_code > 0;
    if (fault && CoverLostPages(reinterpret_cast<uintptr_t>(info->si_addr))) return;
    PassOn(signal, info, context);
}

void InstallHandler() {
    pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action{};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, nullptr, &previousAction);
    sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

MappingGuard::MappingGuard(const uint8_t *start, size_t size) {
    std::call_once(installed, InstallHandler);
    for (int i = 0; i < kMostGuardedMaps; ++i) {
        bool free = false;
        if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
        slots[i].size.store(size, std::memory_order_relaxed);
        slots[i].lost.store(false, std::memory_order_relaxed);
        slots[i].start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
        slot_ = i;
        return;
    }
}

MappingGuard::~MappingGuard() {
    if (slot_ < 0) return;
    slots[slot_].start.store(0, std::memory_order_release);
    slots[slot_].taken.store(false, std::memory_order_release);
}

bool MappingGuard::lostBytes() const {
    return slot_ >= 0 && slots[slot_].lost.load(std::memory_order_acquire);
}

}  // namespace zazid::host
