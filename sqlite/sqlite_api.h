// SQLite's functions as a loadable extension reaches them: through the table
// of routines the loading connection hands to the entry point, not by
// linking libsqlite3, so that the extension uses the SQLite of the program
// that loaded it. extension.cpp defines the table's pointer.
#pragma once

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3
