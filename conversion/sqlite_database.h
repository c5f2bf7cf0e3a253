// A SQLite database file that rfxdump writes tables into: either a new one,
// written into an output's temporary file and named when complete
// (rfxdump's CreateSqliteDatabase), or
// (for --append) an existing one that keeps its tables and gains new ones.
// Each table is created and filled in a transaction of its own, so a table
// that fails leaves the others as they were.
//
// The databases themselves live in the sqlite module (sqlite_module.h),
// which rfxdump loads the first time one is opened; this interface is all
// that the rest of rfxdump sees of them.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/record_writer.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

class SqliteDatabase {
public:
    // The database at path, made when there is none; written in place.
    static host::Result<std::unique_ptr<SqliteDatabase>> Append(const std::string &path);
    // A new database in `file` (an OutputFile's temporary file, open for
    // reading and writing, which the caller puts in place when complete),
    // written through its descriptor; shownName names it in messages.
    static host::Result<std::unique_ptr<SqliteDatabase>> OpenNew(std::FILE *file,
                                                                 const std::string &shownName);
    // The names of the tables and views of the SQLite database at path;
    // none when there is no file there or it is not a SQLite database.
    static host::Result<std::vector<std::string>> ExistingTables(const std::string &path);

    virtual ~SqliteDatabase() = default;  // one made by Create and not committed is removed
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // `name` when the database has no table of that name (SQLite ignores
    // ASCII case in names), else the first free one of name-2, name-3, ...
    virtual host::Result<std::string> freeTableName(const std::string &name) = 0;

    // A writer that creates table `table` and fills it; its finish()
    // commits the table's transaction. The database must outlive it.
    virtual std::unique_ptr<RecordWriter> tableWriter(const std::string &table,
                                                      WriterSettings settings) = 0;

    // Closes the database; one made by Create is given its final name.
    virtual host::Result<void> commit() = 0;

protected:
    SqliteDatabase() = default;
};

// The names of the tables and views of the SQLite database at path, read
// without changing it (what ExistingTables asks once it has seen SQLite's
// header).
host::Result<std::vector<std::string>> SqliteTableNames(const std::string &path);

}  // namespace zazid::rfxdump
