// A new SQLite database written into one of rfxdump's output files and
// put at its path when complete.
#pragma once

#include <memory>
#include <string>

#include "conversion/sqlite_database.h"
#include "tools/rfxdump/output_file.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

// A new database that commit() puts at path, as the rules allow. Its
// output file is rfxdump's own (so that a signal removes it too); only the
// database in it comes from the module.
host::Result<std::unique_ptr<SqliteDatabase>> CreateSqliteDatabase(const std::string &path,
                                                                   OutputRules rules);

}  // namespace zazid::rfxdump
