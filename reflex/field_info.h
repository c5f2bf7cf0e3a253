// Filling a SoFieldInfo record from a field of the field table: the type
// code, the display words of numbers and dates, and the alignment.
#pragma once

#include "reflex/state.h"
#include "zazid/output.h"

namespace zazid {

inline constexpr uint32_t kFieldInfoSize = sizeof(SoFieldInfo);
static_assert(kFieldInfoSize == 68);

// Writes width, typeCode and alignment, and the words the field's type
// writes. Words the type does not write keep what the previous field left
// in them; the name is not touched (docs/compatibility.md, "Fixed structure
// layouts").
void FillFieldInfo(SoFieldInfo &info, const RfxField &field);

}  // namespace zazid
