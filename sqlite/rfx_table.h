// The virtual-table module rfx: one Reflex 2.0 database as a read-only
// table, CREATE VIRTUAL TABLE name USING rfx('PATH' [, encoding=NAME]
// [, on_damage=mark|skip|error]).
#pragma once

#include "sqlite/sqlite_api.h"

namespace zazid::sqlite {

inline constexpr const char *kRfxModuleName = "rfx";

const sqlite3_module &RfxModule();

}  // namespace zazid::sqlite
