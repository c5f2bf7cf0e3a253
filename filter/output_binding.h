// Binding the host's output routines into the instance record.
#pragma once

#include "filter/proc.h"

namespace zazid {

// Puts SODummy into every routine slot that belongs to an id; the two slots
// that belong to none are left as they are.
void RfxDefaultRoutines(RfxProc *proc);

}  // namespace zazid
