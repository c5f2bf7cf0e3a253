#include "conversion/sqlite_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace zazid::rfxdump {
namespace {

// The first bytes of every SQLite database file.
constexpr char kSqliteHeader[] = "SQLite format 3";  // with its NUL: 16 bytes

// Whether the file at path starts as a SQLite database does.
bool HasSqliteHeader(const std::string &path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    char start[sizeof kSqliteHeader] = {};
    const ssize_t got = pread(descriptor, start, sizeof start, 0);
    close(descriptor);
    return got == static_cast<ssize_t>(sizeof start) &&
           std::memcmp(start, kSqliteHeader, sizeof start) == 0;
}

}  // namespace

host::Result<std::vector<std::string>> SqliteDatabase::ExistingTables(const std::string &path) {
    if (!HasSqliteHeader(path)) return std::vector<std::string>{};
    return SqliteTableNames(path);
}

}  // namespace zazid::rfxdump
