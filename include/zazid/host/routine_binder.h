// Binds a host's output routines from one handler class. The handler
// defines, as static functions with exactly the argument lists of the
// routines (zazid/output.h), those it wants called:
//
//   struct Counting {
//       static int32_t OnBreak(int32_t kind, uint32_t position, void *user1, void *user2);
//       static int32_t OnField(const void *value, void *user1, void *user2);
//   };
//   entry.setUser(&host, nullptr, proc);
//   zazid::host::BindRoutines<Counting>(setSoRtn, proc);
//
// Names: OnBreak, OnField, OnVarField, OnMoreVarField, OnBeginFields,
// OnFieldInfo, OnEndFields, OnSectionKind, OnAbort, OnSectionAttr. Each is
// bound through a trampoline that throws nothing, so no exception can unwind
// through the filter's frames (one would end the process); the routines the
// handler does not define stay the filter's do-nothing routine.
#pragma once

#include "zazid/filter.h"
#include "zazid/host/filter_library.h"
#include "zazid/output.h"

namespace zazid::host {

// A function that calls Function and throws nothing.
template <auto Function>
struct NothrowTrampoline;
template <typename Result, typename... Args, Result (*Function)(Args...)>
struct NothrowTrampoline<Function> {
    static Result Call(Args... args) noexcept { return Function(args...); }
};
template <typename Result, typename... Args, Result (*Function)(Args...) noexcept>
struct NothrowTrampoline<Function> {
    static Result Call(Args... args) noexcept { return Function(args...); }
};

template <int Id, auto Function>
void BindOne(VwSetSoRtnFn setSoRtn, RfxProc *proc) {
    Bind<Id>(setSoRtn, proc, &NothrowTrampoline<Function>::Call);
}

// Binds through setSoRtn: the filter's exported VwSetSoRtn or the one of its
// entry table.
template <typename Handler>
void BindRoutines(VwSetSoRtnFn setSoRtn, RfxProc *proc) {
    static_assert(requires { &Handler::OnBreak; } || requires { &Handler::OnField; },
                  "a handler binds at least the record breaks or the values");
    if constexpr (requires { &Handler::OnBreak; }) BindOne<SO_RTN_BREAK, &Handler::OnBreak>(setSoRtn, proc);
    if constexpr (requires { &Handler::OnField; }) BindOne<SO_RTN_FIELD, &Handler::OnField>(setSoRtn, proc);
    if constexpr (requires { &Handler::OnVarField; }) {
        BindOne<SO_RTN_VAR_FIELD, &Handler::OnVarField>(setSoRtn, proc);
    }
    if constexpr (requires { &Handler::OnMoreVarField; }) {
        BindOne<SO_RTN_MORE_VAR_FIELD, &Handler::OnMoreVarField>(setSoRtn, proc);
    }
    if constexpr (requires { &Handler::OnBeginFields; }) {
        BindOne<SO_RTN_BEGIN_FIELDS, &Handler::OnBeginFields>(setSoRtn, proc);
    }
    if constexpr (requires { &Handler::OnFieldInfo; }) {
        BindOne<SO_RTN_FIELD_INFO, &Handler::OnFieldInfo>(setSoRtn, proc);
    }
    if constexpr (requires { &Handler::OnEndFields; }) {
        BindOne<SO_RTN_END_FIELDS, &Handler::OnEndFields>(setSoRtn, proc);
    }
    if constexpr (requires { &Handler::OnSectionKind; }) {
        BindOne<SO_RTN_SECTION_KIND, &Handler::OnSectionKind>(setSoRtn, proc);
    }
    if constexpr (requires { &Handler::OnAbort; }) BindOne<SO_RTN_ABORT, &Handler::OnAbort>(setSoRtn, proc);
    if constexpr (requires { &Handler::OnSectionAttr; }) {
        BindOne<SO_RTN_SECTION_ATTR, &Handler::OnSectionAttr>(setSoRtn, proc);
    }
}

template <typename Handler>
void BindRoutines(const FilterEntryPoints &entry, RfxProc *proc) {
    BindRoutines<Handler>(entry.setSoRtn, proc);
}

}  // namespace zazid::host
