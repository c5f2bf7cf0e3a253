// A part of rfxdump that lives in a module of its own, loaded the first time
// it is needed, so that the libraries it alone uses (libxlsxwriter and
// libcrypto for workbooks, libsqlite3 for SQLite outputs) cost no process
// start that does not use it.
#pragma once

#include <string>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

// The address of `symbol` in the module `name` installed beside rfxdump
// (<bin>/../<libdir>/rfxdump/<name>, the same in the build tree). The module
// is loaded once per process and stays loaded; the error names the module
// and the loader's reason.
host::Result<void *> LoadedModuleSymbol(const std::string &name, const char *symbol);

}  // namespace zazid::rfxdump
