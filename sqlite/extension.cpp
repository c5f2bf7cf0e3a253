// The SQLite extension's entry point: registers the module rfx and the
// table-valued function rfx_files on the connection that loads it.
//
//   .load /usr/lib/x86_64-linux-gnu/zazid_rfx
//   CREATE VIRTUAL TABLE contacts USING rfx('contacts.rfx');
#include "sqlite/filter_handle.h"
#include "sqlite/rfx_files.h"
#include "sqlite/rfx_table.h"
#include "sqlite/vtab_calls.h"

SQLITE_EXTENSION_INIT1

namespace {

int RegisterModules(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    SQLITE_EXTENSION_INIT2(api);
    if (!zazid::sqlite::PromoteHostLibrary()) {
        *error = sqlite3_mprintf(
            "rfx: the host library's services could not be made visible to the filter");
        return SQLITE_ERROR;
    }
    int result = sqlite3_create_module_v2(db, zazid::sqlite::kRfxModuleName,
                                          &zazid::sqlite::RfxModule(), nullptr, nullptr);
    if (result != SQLITE_OK) return result;
    return sqlite3_create_module_v2(db, zazid::sqlite::kRfxFilesModuleName,
                                    &zazid::sqlite::RfxFilesModule(), nullptr, nullptr);
}

}  // namespace

extern "C" {

// The name SQLite derives from the file name zazid_rfx.so.
__attribute__((visibility("default"))) int sqlite3_zazidrfx_init(sqlite3 *db, char **error,
                                                                 const sqlite3_api_routines *api) {
    return zazid::sqlite::GuardedCall<RegisterModules>::call(db, error, api);
}

// The name SQLite tries first, whatever the file is called.
__attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3 *db, char **error,
                                                                  const sqlite3_api_routines *api) {
    return sqlite3_zazidrfx_init(db, error, api);
}

}  // extern "C"
