// rfxdump's SQLite databases and writer: those of the sqlite module, loaded
// the first time a SQLite output is opened. rfxdump links this file in place
// of sqlite_connection.cpp and sqlite_writer.cpp, which only the module (and
// the tests) link.
#include "tools/rfxdump/loaded_module.h"
#include "tools/rfxdump/sqlite_module.h"

namespace zazid::rfxdump {
namespace {

host::Result<const SqliteModule *> LoadSqliteModule() {
    host::Result<void *> module = LoadedModuleSymbol(kSqliteModuleName, kSqliteModuleSymbol);
    if (!module) return module.error();
    return static_cast<const SqliteModule *>(*module);
}

// Looked up once per process: a batch opens a database per input.
const host::Result<const SqliteModule *> &LoadedSqliteModule() {
    static const host::Result<const SqliteModule *> kModule = LoadSqliteModule();
    return kModule;
}

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeSqliteWriter(const WriterTarget &target,
                                                             const WriterSettings &settings) {
    const auto &module = LoadedSqliteModule();
    if (!module) return module.error();
    return (*module)->makeWriter(target, settings);
}

host::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::OpenNew(std::FILE *file,
                                                                      const std::string &shownName) {
    const auto &module = LoadedSqliteModule();
    if (!module) return module.error();
    return (*module)->openNew(file, shownName);
}

host::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::Append(const std::string &path) {
    const auto &module = LoadedSqliteModule();
    if (!module) return module.error();
    return (*module)->append(path);
}

host::Result<std::vector<std::string>> SqliteTableNames(const std::string &path) {
    const auto &module = LoadedSqliteModule();
    if (!module) return module.error();
    return (*module)->tableNames(path);
}

}  // namespace zazid::rfxdump
