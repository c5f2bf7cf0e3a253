// Output-routine binding by id, and the do-nothing routine that stands in
// every slot the host has not bound.
#include "filter/output_binding.h"

#include "filter/export.h"
#include "filter/routine_ids.h"
#include "zazid/filter.h"

namespace zazid {
namespace {

constexpr int kUnboundIdLow = 119;
constexpr int kUnboundIdHigh = 120;

SoRoutine DummyRoutine() { return reinterpret_cast<SoRoutine>(&SODummy); }

}  // namespace

void RfxDefaultRoutines(RfxProc *proc) {
    for (int id = kFirstRoutineId; id <= kLastRoutineId; ++id) {
        const int slot = RoutineSlot(id);
        if (slot != kNoSlot) proc->rtns[slot] = DummyRoutine();
    }
}

}  // namespace zazid

extern "C" {

RFX_EXPORT int32_t SODummy(void) { return 0; }

RFX_EXPORT void VwSetSoRtn(int32_t id, SoRoutine routine, RfxProc *proc) {
    // Only the low 16 bits of the id count, read as a signed number.
    const int selected = static_cast<int16_t>(id);
    if (selected == zazid::kUnboundIdLow || selected == zazid::kUnboundIdHigh) return;
    const int slot = zazid::RoutineSlot(selected);
    if (slot == zazid::kNoSlot) return;
    proc->rtns[slot] = routine != nullptr ? routine : zazid::DummyRoutine();
}

}  // extern "C"
