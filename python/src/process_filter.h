// The filter library as the Python package loads it: once per path and
// process, kept until the process ends, after the host services have been
// made visible to it.
#pragma once

#include <string>

#include "zazid/host/filter_library.h"

namespace zazid::python {

// Python loads extension modules with RTLD_LOCAL, and the libraries they
// need (libzazid_host among them) join that local scope. The filter resolves
// SYSNativeAlloc, SYSNativeLock, SYSNativeUnlock, SYSNativeFree and
// UTGetGlobalOption from the global scope when it is loaded, so this promotes
// the already loaded libzazid_host to RTLD_GLOBAL. Throws ReadError when the
// library cannot be found or promoted.
void PromoteHostServices();

// The filter at path, loaded on first use. Throws ReadError when it cannot be
// loaded.
const host::FilterLibrary &ProcessFilter(const std::string &path);

}  // namespace zazid::python
