// A SQLite database file that rfxdump writes tables into: either a new one,
// written into an output's temporary file and named when complete, or
// (for --append) an existing one that keeps its tables and gains new ones.
// Each table is created and filled in a transaction of its own, so a table
// that fails leaves the others as they were.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/rfxdump/output_file.h"
#include "tools/rfxdump/record_writer.h"
#include "zazid/host/result.h"

struct sqlite3;

namespace zazid::rfxdump {

class SqliteDatabase {
public:
    // A new database that commit() puts at path, as the rules allow.
    static host::Result<std::unique_ptr<SqliteDatabase>> Create(const std::string &path,
                                                                OutputRules rules);
    // The database at path, made when there is none; written in place.
    static host::Result<std::unique_ptr<SqliteDatabase>> Append(const std::string &path);
    // A new database in `file` (an OutputFile's temporary file, open for
    // reading and writing, which the caller puts in place when complete),
    // written through its descriptor; shownName names it in messages.
    static host::Result<std::unique_ptr<SqliteDatabase>> OpenNew(std::FILE *file,
                                                                 const std::string &shownName);

    ~SqliteDatabase();  // a database made by Create and not committed is removed
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // `name` when the database has no table of that name (SQLite ignores
    // ASCII case in names), else the first free one of name-2, name-3, ...
    host::Result<std::string> freeTableName(const std::string &name);

    // A writer that creates table `table` and fills it; its finish()
    // commits the table's transaction. The database must outlive it.
    std::unique_ptr<RecordWriter> tableWriter(const std::string &table, WriterSettings settings);

    // Closes the database; one made by Create is given its final name.
    std::optional<std::string> commit();

private:
    SqliteDatabase(sqlite3 *handle, std::unique_ptr<OutputFile> file)
        : handle_(handle), file_(std::move(file)) {}
    // vfs: SQLite's file system by name, null for the default.
    static host::Result<sqlite3 *> OpenHandle(const std::string &name, const char *vfs,
                                              const std::string &shownName);
    static host::Result<sqlite3 *> OpenNewHandle(std::FILE *file, const std::string &shownName);

    sqlite3 *handle_;
    std::unique_ptr<OutputFile> file_;  // the temporary file of a new database
};

}  // namespace zazid::rfxdump
