// The filter the extension reads with, loaded once for the process the
// first time a table needs it and kept until the process ends (SQLite never
// unloads an extension while a connection may still use its modules).
#pragma once

#include "zazid/host/filter_library.h"
#include "zazid/host/result.h"

namespace zazid::sqlite {

// The loaded filter, or why it could not be loaded. It is looked for where
// the reading API looks (ZAZID_FILTER, beside the host library), then in
// the directory above the extension's own (the build tree's layout).
host::Result<const host::FilterLibrary *> SharedFilter();

// Makes the host library's symbols visible to the filter, which resolves
// the host services from the process's global scope: the loading program
// may have loaded this extension, and so the host library, locally.
bool PromoteHostLibrary();

}  // namespace zazid::sqlite
