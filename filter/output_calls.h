// The decoder's output, taken from the instance record: each routine the
// host bound for the calls the decoder makes, at the type its id carries,
// and the two user words. A slot that holds SODummy (or nothing, before
// VwLocalUp) is left out: SODummy does nothing and gives 0, so not calling
// it is the same, and it is never called through a type it was not defined
// with (docs/compatibility.md, "Unbound routines").
#pragma once

#include "filter/proc.h"
#include "filter/routine_ids.h"
#include "reflex/decoder_output.h"
#include "zazid/filter.h"

namespace zazid {

// The routine bound for id, or null when none is.
template <int Id>
inline RoutineType<Id> BoundRoutine(const RfxProc *proc) {
    static_assert(RoutineSlot(Id) != kNoSlot);
    const SoRoutine routine = proc->rtns[RoutineSlot(Id)];
    if (routine == nullptr || routine == reinterpret_cast<SoRoutine>(&SODummy)) return nullptr;
    return reinterpret_cast<RoutineType<Id>>(routine);
}

// What the host bound, as the decoder calls it. Taken once per entry-point
// call: calls on one instance do not overlap, so nothing rebinds meanwhile.
inline DecoderOutput OutputOf(const RfxProc *proc) {
    DecoderOutput out;
    out.recordBreak = BoundRoutine<SO_RTN_BREAK>(proc);
    out.field = BoundRoutine<SO_RTN_FIELD>(proc);
    out.firstPiece = BoundRoutine<SO_RTN_VAR_FIELD>(proc);
    out.nextPiece = BoundRoutine<SO_RTN_MORE_VAR_FIELD>(proc);
    out.beginFields = BoundRoutine<SO_RTN_BEGIN_FIELDS>(proc);
    out.fieldInfo = BoundRoutine<SO_RTN_FIELD_INFO>(proc);
    out.endFields = BoundRoutine<SO_RTN_END_FIELDS>(proc);
    out.sectionKind = BoundRoutine<SO_RTN_SECTION_KIND>(proc);
    out.abort = BoundRoutine<SO_RTN_ABORT>(proc);
    out.sectionAttr = BoundRoutine<SO_RTN_SECTION_ATTR>(proc);
    out.context1 = proc->userWord1;
    out.context2 = proc->userWord2;
    return out;
}

}  // namespace zazid
