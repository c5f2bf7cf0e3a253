// The sqlite module's one exported symbol (sqlite_module.map).
#include "tools/rfxdump/sqlite_module.h"

extern "C" {
// A const object at namespace scope has internal linkage in C++; this extern declaration gives the
// symbol external linkage for lookup.
extern const zazid::rfxdump::SqliteModule ZazidRfxdumpSqliteModule;
const zazid::rfxdump::SqliteModule ZazidRfxdumpSqliteModule = {
    &zazid::rfxdump::MakeSqliteWriter,
    &zazid::rfxdump::SqliteDatabase::OpenNew,
    &zazid::rfxdump::SqliteDatabase::Append,
    &zazid::rfxdump::SqliteTableNames,
};
}
