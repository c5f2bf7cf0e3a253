// The instance record: the per-file state, the output-routine table, the two
// user words and the host memory handle of the record itself. Its layout is
// fixed (docs/compatibility.md, "Fixed structure layouts").
#pragma once

#include <cstddef>
#include <cstdint>

#include "reflex/state.h"
#include "zazid/output.h"

extern "C" {

struct RfxProc {
    RfxState state;
    SoRoutine rtns[150];  // the output-routine table, see routine_ids.h
    void *userWord1;
    void *userWord2;
    uintptr_t allocHandle;
};

static_assert(sizeof(RfxProc) == 5120);
static_assert(offsetof(RfxProc, state) == 0);
static_assert(offsetof(RfxProc, rtns) == 3896);
static_assert(offsetof(RfxProc, userWord1) == 5096);
static_assert(offsetof(RfxProc, userWord2) == 5104);
static_assert(offsetof(RfxProc, allocHandle) == 5112);

}  // extern "C"
