// The table-valued function rfx_files('PATTERN' [, 'ENCODING']): the
// Reflex 2.0 databases a glob pattern (or a folder: every file in it)
// names, one row each, with the statement that opens each as an rfx table.
#pragma once

#include "sqlite/sqlite_api.h"

namespace zazid::sqlite {

inline constexpr const char *kRfxFilesModuleName = "rfx_files";

const sqlite3_module &RfxFilesModule();

}  // namespace zazid::sqlite
