// A SQLite file system whose main databases are descriptors the caller holds
// open: a new database is then written into the output's own file (an
// unnamed one, linked to its name when complete) without SQLite looking up
// a path, checking for journals beside it or taking file locks. Only one
// connection ever opens such a file, so it needs no locks.
#pragma once

#include <string>

namespace zazid::rfxdump {

// The registered name of the file system (registered on first use, not as
// the default), for sqlite3_open_v2.
const char *DescriptorVfsName();

// The name under which that file system opens the open, readable and
// writable regular file `descriptor` as a main database. Closing the
// database leaves the descriptor open.
std::string DescriptorDatabaseName(int descriptor);

}  // namespace zazid::rfxdump
