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
    std::optional<std::string> commit() override {
        if (std::optional<std::string> problem = database_->commit()) return problem;
        return file_->commit();
    }

private:
    // Declared first, destroyed last: the database is closed before an
    // uncommitted file is removed.
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<SqliteDatabase> database_;
};

}  // namespace

host::Result<std::vector<std::string>> SqliteDatabase::ExistingTables(const std::string &path) {
    if (!HasSqliteHeader(path)) return std::vector<std::string>{};
    return SqliteTableNames(path);
}

host::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::Create(const std::string &path,
                                                                     OutputRules rules) {
    rules.needsPath = false;  // written through the descriptor
    rules.readable = true;
    auto file = OutputFile::Open(path, rules);
    if (!file) return file.error();
    auto database = OpenNew((*file)->stream(), path);
    if (!database) return database.error();
    return std::unique_ptr<SqliteDatabase>(
        std::make_unique<DatabaseInNewFile>(std::move(*database), std::move(*file)));
}

}  // namespace zazid::rfxdump
