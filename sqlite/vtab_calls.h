// What the virtual-table modules share: the C++ failures that must not
// pass into SQLite's C code, and error messages in SQLite's memory.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "sqlite/sqlite_api.h"

namespace zazid::sqlite {

// Runs `call` (which gives an SQLite result code) and turns an exception it
// throws into a result code: SQLite is C and cannot unwind.
template <typename Call>
int Guarded(Call &&call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

// The SQLite callback that runs `function` under Guarded:
// module.xFilter = GuardedCall<Filter>::call.
template <auto function>
struct GuardedCall;
template <typename... Args, int (*function)(Args...)>
struct GuardedCall<function> {
    static int call(Args... args) noexcept {
        return Guarded([&] { return function(args...); });
    }
};

// A copy of message in memory SQLite frees.
inline char *SqliteText(const std::string &message) {
    return sqlite3_mprintf("%s", message.c_str());
}

// Sets a table's error message (which SQLite reports for the statement) and
// gives SQLITE_ERROR.
inline int TableError(sqlite3_vtab &table, const std::string &message) {
    sqlite3_free(table.zErrMsg);
    table.zErrMsg = SqliteText(message);
    return SQLITE_ERROR;
}

}  // namespace zazid::sqlite
