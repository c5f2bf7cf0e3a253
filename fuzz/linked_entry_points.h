// The filter's entry points as linked into the program itself, for the fuzz
// targets and the robustness tests that call the filter's code directly.
#pragma once

#include "zazid/host/filter_library.h"

namespace zazid::fuzz {

const host::FilterEntryPoints &LinkedEntryPoints();

}  // namespace zazid::fuzz
