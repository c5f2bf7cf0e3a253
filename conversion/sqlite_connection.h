// A database of the sqlite module: one SQLite connection, to a new database
// in an output's file or to an existing one (--append).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "conversion/sqlite_database.h"

struct sqlite3;

namespace zazid::rfxdump {

class SqliteConnection final : public SqliteDatabase {
public:
    explicit SqliteConnection(sqlite3 *handle) : handle_(handle) {}
    ~SqliteConnection() override;

    host::Result<std::string> freeTableName(const std::string &name) override;
    std::unique_ptr<RecordWriter> tableWriter(const std::string &table,
                                              WriterSettings settings) override;
    host::Result<void> commit() override;

private:
    sqlite3 *handle_;
};

}  // namespace zazid::rfxdump
