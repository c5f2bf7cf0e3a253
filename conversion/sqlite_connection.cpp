#include "conversion/sqlite_connection.h"

#include <sqlite3.h>

#include "conversion/sqlite_descriptor_vfs.h"

namespace zazid::rfxdump {
namespace {

// SQLite keeps memory statistics behind one process-wide mutex that every
// allocation takes; rfxdump never reads them, and with several jobs the
// mutex is where they wait. Turned off before SQLite is first used.
bool TurnOffMemoryStatistics() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }

void PrepareSqlite() { [[maybe_unused]] static const bool kConfigured = TurnOffMemoryStatistics(); }

std::string Reason(sqlite3 *handle, int code) {
    return handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
}

host::Result<sqlite3 *> OpenHandle(const std::string &name, const char *vfs,
                                   const std::string &shownName) {
    sqlite3 *handle = nullptr;
    // A connection is used by one thread at a time (the jobs that share a
    // database run one after the other), so it needs no mutex of its own.
    const int opened = sqlite3_open_v2(
        name.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        vfs);
    if (opened != SQLITE_OK) {
        std::string reason = Reason(handle, opened);
        sqlite3_close(handle);
        return host::Error{host::ErrorCode::CannotWrite,
                           "SQLite cannot open " + shownName + ": " + reason};
    }
    return handle;
}

host::Result<sqlite3 *> OpenNewHandle(std::FILE *file, const std::string &shownName) {
    PrepareSqlite();
    auto handle = OpenHandle(DescriptorDatabaseName(fileno(file)), DescriptorVfsName(), shownName);
    if (!handle) return handle.error();
    // A temporary file that is named only when complete needs no journal
    // on disk (one in memory lets a failed table roll back), and as no one
    // else opens it, its lock is taken once and kept until it is closed.
    sqlite3_exec(*handle,
                 "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE",
                 nullptr, nullptr, nullptr);
    return *handle;
}

}  // namespace

host::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::OpenNew(std::FILE *file,
                                                                      const std::string &shownName) {
    auto handle = OpenNewHandle(file, shownName);
    if (!handle) return handle.error();
    return std::unique_ptr<SqliteDatabase>(std::make_unique<SqliteConnection>(*handle));
}

host::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::Append(const std::string &path) {
    PrepareSqlite();
    auto handle = OpenHandle(path, nullptr, path);
    if (!handle) return handle.error();
    // Reading the schema now tells a file that is not a database from one
    // that is, before any table is planned.
    if (sqlite3_exec(*handle, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        std::string reason = sqlite3_errmsg(*handle);
        sqlite3_close(*handle);
        return host::Error{host::ErrorCode::CannotWrite, "cannot add to " + path + ": " + reason};
    }
    return std::unique_ptr<SqliteDatabase>(std::make_unique<SqliteConnection>(*handle));
}

SqliteConnection::~SqliteConnection() { sqlite3_close(handle_); }

host::Result<std::string> SqliteConnection::freeTableName(const std::string &name) {
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(handle_, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE",
                           -1, &query, nullptr) != SQLITE_OK) {
        return host::Error{host::ErrorCode::CannotWrite,
                           std::string("SQLite: ") + sqlite3_errmsg(handle_)};
    }
    std::string candidate = name;
    for (int suffix = 2;; ++suffix) {
        sqlite3_bind_text(query, 1, candidate.data(), static_cast<int>(candidate.size()),
                          SQLITE_TRANSIENT);
        const int step = sqlite3_step(query);
        sqlite3_reset(query);
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) {
            std::string reason = sqlite3_errmsg(handle_);
            sqlite3_finalize(query);
            return host::Error{host::ErrorCode::CannotWrite, "SQLite: " + reason};
        }
        candidate = name + "-" + std::to_string(suffix);
    }
    sqlite3_finalize(query);
    return candidate;
}

host::Result<void> SqliteConnection::commit() {
    const int closed = sqlite3_close(handle_);
    if (closed != SQLITE_OK) {
        return host::Error{host::ErrorCode::CannotWrite,
                           std::string("SQLite: ") + sqlite3_errmsg(handle_)};
    }
    handle_ = nullptr;
    return {};
}

host::Result<std::vector<std::string>> SqliteTableNames(const std::string &path) {
    PrepareSqlite();
    sqlite3 *handle = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt *query = nullptr;
    if (opened != SQLITE_OK ||
        sqlite3_prepare_v2(handle,
                           "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                           -1, &query, nullptr) != SQLITE_OK) {
        std::string reason = Reason(handle, opened);
        sqlite3_close(handle);
        return host::Error{host::ErrorCode::NotReadable,
                           "SQLite cannot read the tables of " + path + ": " + reason};
    }
    std::vector<std::string> names;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)),
                           static_cast<size_t>(sqlite3_column_bytes(query, 0)));
    }
    std::string reason = step == SQLITE_DONE ? std::string() : sqlite3_errmsg(handle);
    sqlite3_finalize(query);
    sqlite3_close(handle);
    if (!reason.empty()) {
        return host::Error{host::ErrorCode::NotReadable,
                           "SQLite cannot read the tables of " + path + ": " + reason};
    }
    return names;
}

}  // namespace zazid::rfxdump
