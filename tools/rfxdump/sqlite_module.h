// The sqlite module: SQLite's library, the SQLite writer and the descriptor
// file system, behind the one symbol rfxdump looks up in it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "conversion/record_writer.h"
#include "conversion/sqlite_database.h"

namespace zazid::rfxdump {

inline constexpr const char *kSqliteModuleName = "sqlite.so";
// A const SqliteModule.
inline constexpr const char *kSqliteModuleSymbol = "ZazidRfxdumpSqliteModule";

// What the module gives: the functions rfxdump declares and the module
// defines (record_writer.h, sqlite_database.h).
struct SqliteModule {
    WriterFactory makeWriter;  // MakeSqliteWriter
    host::Result<std::unique_ptr<SqliteDatabase>> (*openNew)(std::FILE *file,
                                                             const std::string &shownName);
    host::Result<std::unique_ptr<SqliteDatabase>> (*append)(const std::string &path);
    // The table names of an existing database (SqliteDatabase::ExistingTables).
    host::Result<std::vector<std::string>> (*tableNames)(const std::string &path);
};

}  // namespace zazid::rfxdump
