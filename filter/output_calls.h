// Calls on the host's output routines. Every call ends with the two user
// words. A slot that holds SODummy (or nothing, before VwLocalUp) is not
// called at all: SODummy does nothing and gives 0, so skipping it is the same
// and avoids calling it through a type it was not defined with.
#pragma once

#include <cstdint>

#include "filter/proc.h"
#include "filter/routine_ids.h"
#include "zazid/filter.h"

namespace zazid {

template <typename Routine, int Id, typename... Args>
inline int32_t CallOutput(const RfxProc *proc, Args... args) {
    static_assert(RoutineSlot(Id) != kNoSlot);
    const SoRoutine routine = proc->rtns[RoutineSlot(Id)];
    if (routine == nullptr || routine == reinterpret_cast<SoRoutine>(&SODummy)) return 0;
    return reinterpret_cast<Routine>(routine)(args..., proc->userWord1, proc->userWord2);
}

inline int32_t SoBreak(const RfxProc *proc, int32_t kind, uint32_t position) {
    return CallOutput<SoRtnBreakFn, SO_RTN_BREAK>(proc, kind, position);
}
inline void SoField(const RfxProc *proc, const void *value) {
    CallOutput<SoRtnFieldFn, SO_RTN_FIELD>(proc, value);
}
inline void SoVarField(const RfxProc *proc, const char *text, int32_t count, int32_t more) {
    CallOutput<SoRtnVarFieldFn, SO_RTN_VAR_FIELD>(proc, text, count, more);
}
inline void SoMoreVarField(const RfxProc *proc, const char *text, int32_t count, int32_t more) {
    CallOutput<SoRtnVarFieldFn, SO_RTN_MORE_VAR_FIELD>(proc, text, count, more);
}
inline void SoBeginFields(const RfxProc *proc) {
    CallOutput<SoRtnBeginFieldsFn, SO_RTN_BEGIN_FIELDS>(proc);
}
inline void SoFieldInfoCall(const RfxProc *proc, const SoFieldInfo *info) {
    CallOutput<SoRtnFieldInfoFn, SO_RTN_FIELD_INFO>(proc, info);
}
inline void SoEndFields(const RfxProc *proc) {
    CallOutput<SoRtnEndFieldsFn, SO_RTN_END_FIELDS>(proc);
}
inline void SoSectionKind(const RfxProc *proc, int32_t kind) {
    CallOutput<SoRtnSectionKindFn, SO_RTN_SECTION_KIND>(proc, kind, 0, 0);
}
inline void SoAbort(const RfxProc *proc, int32_t code) {
    CallOutput<SoRtnAbortFn, SO_RTN_ABORT>(proc, code);
}
inline void SoSectionAttr(const RfxProc *proc, int32_t attribute, int32_t value) {
    CallOutput<SoRtnSectionAttrFn, SO_RTN_SECTION_ATTR>(proc, attribute, value, 0, 0);
}

}  // namespace zazid
