// The entry table the host obtains from VwGetRtns, the 16-byte copy of
// VwGetData and VwSetData, and the entry points that do no work.
#include <cstdint>
#include <cstring>

#include "filter/export.h"
#include "zazid/filter.h"

namespace {

// A run of table slots, first to last inclusive.
struct SlotRange {
    int first;
    int last;
};

// Cleared at any version, 0 included.
constexpr SlotRange kAlwaysCleared{34, 35};
// Cleared from the versions above the given one; kept as the host had them
// up to it. Versions count only in their low 16 bits.
constexpr uint16_t kLastVersionWithoutDoSpecial = 18;
constexpr uint16_t kLastVersionKeepingMiddleSlots = 22;
constexpr SlotRange kMiddleSlots{19, 22};
constexpr uint16_t kLastVersionKeepingUpperSlots = 29;
constexpr SlotRange kUpperSlots{23, 33};
// Slots inside the base row that carry no entry point.
constexpr int kNullSlot15 = 15;
constexpr int kNullSlot16 = 16;

// The bytes VwGetData and VwSetData copy.
constexpr size_t kDataRecordBytes = 16;

template <typename Function>
void *Entry(Function *function) {
    return reinterpret_cast<void *>(function);
}

void ClearSlots(void **table, SlotRange range) {
    for (int slot = range.first; slot <= range.last; ++slot) table[slot] = nullptr;
}

void WriteBaseSlots(void **table) {
    table[RFX_ENTRY_STREAM_OPEN] = Entry(&VwStreamOpen);
    table[RFX_ENTRY_STREAM_SECTION] = Entry(&VwStreamSection);
    table[RFX_ENTRY_STREAM_READ] = Entry(&VwStreamRead);
    table[RFX_ENTRY_STREAM_TELL] = Entry(&VwStreamTell);
    table[RFX_ENTRY_STREAM_SEEK] = Entry(&VwStreamSeek);
    table[RFX_ENTRY_GET_INFO] = Entry(&VwGetInfo);
    table[RFX_ENTRY_GET_DATA] = Entry(&VwGetData);
    table[RFX_ENTRY_SET_DATA] = Entry(&VwSetData);
    table[RFX_ENTRY_LOCAL_UP] = Entry(&VwLocalUp);
    table[RFX_ENTRY_LOCAL_DOWN] = Entry(&VwLocalDown);
    table[RFX_ENTRY_ALLOC_PROC] = Entry(&VwAllocProc);
    table[RFX_ENTRY_FREE_PROC] = Entry(&VwFreeProc);
    table[RFX_ENTRY_SET_USER] = Entry(&VwSetUser);
    table[RFX_ENTRY_SET_SO_RTN] = Entry(&VwSetSoRtn);
    table[RFX_ENTRY_STREAM_CLOSE] = Entry(&VwStreamClose);
    table[kNullSlot15] = nullptr;
    table[kNullSlot16] = nullptr;
    table[RFX_ENTRY_STREAM_READ_RECORD] = Entry(&VwStreamReadRecord);
}

}  // namespace

extern "C" {

RFX_EXPORT void VwGetRtns(void **table, uint32_t interfaceVersion) {
    ClearSlots(table, kAlwaysCleared);
    const uint16_t level = static_cast<uint16_t>(interfaceVersion);
    if (level == 0) return;
    WriteBaseSlots(table);
    if (level > kLastVersionWithoutDoSpecial) table[RFX_ENTRY_DO_SPECIAL] = Entry(&VwDoSpecial);
    if (level > kLastVersionKeepingMiddleSlots) ClearSlots(table, kMiddleSlots);
    if (level > kLastVersionKeepingUpperSlots) ClearSlots(table, kUpperSlots);
}

// memmove, not memcpy: the host may pass the same record twice.
RFX_EXPORT void VwGetData(void *first, const void *second) {
    std::memmove(first, second, kDataRecordBytes);
}

RFX_EXPORT void VwSetData(const void *first, void *second) {
    std::memmove(second, first, kDataRecordBytes);
}

RFX_EXPORT void VwStreamClose(void) {}

RFX_EXPORT int32_t VwDoSpecial(void) { return 0; }

RFX_EXPORT void VwGetSectionData(void) {}

RFX_EXPORT void VwSetSectionData(void) {}

}  // extern "C"
