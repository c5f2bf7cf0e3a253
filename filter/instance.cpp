// The instance record: made in a block of host memory, released through its
// own handle, and carrying the host's two user words.
#include <cstring>

#include "filter/export.h"
#include "filter/proc.h"
#include "zazid/filter.h"

extern "C" {

RFX_EXPORT RfxProc *VwAllocProc(void) {
    const uintptr_t handle = SYSNativeAlloc(sizeof(RfxProc));
    if (handle == 0) return nullptr;
    void *block = SYSNativeLock(handle);
    if (block == nullptr) {
        // A handle whose block cannot be reached is of no use: give it back.
        SYSNativeFree(handle);
        return nullptr;
    }
    std::memset(block, 0, sizeof(RfxProc));
    auto *proc = static_cast<RfxProc *>(block);
    proc->allocHandle = handle;
    return proc;
}

RFX_EXPORT void VwFreeProc(RfxProc *proc) {
    if (proc == nullptr) return;
    // The handle is read first: the record is gone once it is freed.
    const uintptr_t handle = proc->allocHandle;
    if (handle == 0) return;
    SYSNativeUnlock(handle);
    SYSNativeFree(handle);
}

RFX_EXPORT void VwSetUser(void *user1, void *user2, RfxProc *proc) {
    proc->userWord1 = user1;
    proc->userWord2 = user2;
}

}  // extern "C"
