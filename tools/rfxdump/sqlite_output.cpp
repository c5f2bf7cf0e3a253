#include "tools/rfxdump/sqlite_output.h"

namespace zazid::rfxdump {
namespace {

// A new database and the output file it is written into. The file stays
// rfxdump's (its temporary name is listed for the signal handler); the
// database in it is closed before the file is named or removed.
class DatabaseInNewFile final : public SqliteDatabase {
public:
    DatabaseInNewFile(std::unique_ptr<SqliteDatabase> database, std::unique_ptr<OutputFile> file)
        : file_(std::move(file)), database_(std::move(database)) {}

    host::Result<std::string> freeTableName(const std::string &name) override {
        return database_->freeTableName(name);
    }
    std::unique_ptr<RecordWriter> tableWriter(const std::string &table,
                                              WriterSettings settings) override {
        return database_->tableWriter(table, std::move(settings));
    }
    host::Result<void> commit() override {
        if (host::Result<void> closed = database_->commit(); !closed) return closed;
        return file_->commit();
    }

private:
    // Declared first, destroyed last: the database is closed before an
    // uncommitted file is removed.
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<SqliteDatabase> database_;
};

}  // namespace

host::Result<std::unique_ptr<SqliteDatabase>> CreateSqliteDatabase(const std::string &path,
                                                                   OutputRules rules) {
    rules.needsPath = false;  // written through the descriptor
    rules.readable = true;
    auto file = OutputFile::Open(path, rules);
    if (!file) return file.error();
    auto database = SqliteDatabase::OpenNew((*file)->stream(), path);
    if (!database) return database.error();
    return std::unique_ptr<SqliteDatabase>(
        std::make_unique<DatabaseInNewFile>(std::move(*database), std::move(*file)));
}

}  // namespace zazid::rfxdump
