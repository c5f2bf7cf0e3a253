/* Links the installed filter and asks it for its identity. A host that links
 * the filter supplies the services it resolves from the host process. */
#include <stdio.h>
#include <stdlib.h>

#include <zazid/filter.h>

uintptr_t SYSNativeAlloc(uint32_t size) { return (uintptr_t)calloc(1, size); }
void *SYSNativeLock(uintptr_t handle) { return (void *)handle; }
int32_t SYSNativeUnlock(uintptr_t handle) { (void)handle; return 0; }
int32_t SYSNativeFree(uintptr_t handle) { free((void *)handle); return 0; }
int32_t UTGetGlobalOption(int32_t option, void *value16, uint32_t *size) {
    (void)option; (void)value16; (void)size;
    return 1; /* no such option: the filter takes its default buffer */
}

int main(void) {
    uint16_t id = 0;
    if (VwGetInfo(&id, RFX_INFO_FILTER_ID) != 1) return 1;
    printf("filter %u at %s\n", id, FILTER_PATH);
    return id == RFX_FILTER_ID ? 0 : 1;
}
