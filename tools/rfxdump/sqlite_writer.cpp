// A SQLite database with one table for the input: a column per field, typed
// TEXT (texts, and dates as YYYY-MM-DD), REAL (numbers), INTEGER (integers),
// or untyped (fields whose type carries no value). Every identifier is
// quoted, and every value goes in through a bound parameter. The rows are
// written in one transaction.
#include <sqlite3.h>

#include "zazid/host/julian_date.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/sql_text.h"

namespace zazid::rfxdump {
namespace {

const char *ColumnType(host::FieldKind kind) {
    switch (kind) {
        case host::FieldKind::Text:
        case host::FieldKind::Date:
            return " TEXT";
        case host::FieldKind::Number:
            return " REAL";
        case host::FieldKind::Integer:
            return " INTEGER";
        case host::FieldKind::Other:
            break;
    }
    return "";
}

class SqliteWriter final : public RecordWriter {
public:
    SqliteWriter(sqlite3 *database, std::string table, WriterSettings settings)
        : database_(database), table_(std::move(table)), settings_(std::move(settings)) {}

    ~SqliteWriter() override {
        sqlite3_finalize(insert_);
        sqlite3_close(database_);
    }

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        std::string create = "CREATE TABLE " + QuotedIdentifier(table_) + " (";
        std::string insert = "INSERT INTO " + QuotedIdentifier(table_) + " VALUES (";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                create += ", ";
                insert += ", ";
            }
            create += QuotedIdentifier(columns[i]) + ColumnType(fields[i].kind);
            insert += '?';
        }
        if (fields.empty()) create += QuotedIdentifier("no fields");
        create += ")";
        insert += ")";
        if (!execute(create) || !execute("BEGIN")) return;
        if (fields.empty()) return;  // rows of no values: nothing to insert
        if (sqlite3_prepare_v2(database_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
            fail();
        }
    }

    void write(const host::Record &record) override {
        if (insert_ == nullptr || failure_) return;
        for (size_t i = 0; i < record.values.size(); ++i) bind(static_cast<int>(i + 1), record.values[i]);
        if (sqlite3_step(insert_) != SQLITE_DONE) fail();
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
    }

    std::optional<std::string> finish() override {
        if (!failure_) execute("COMMIT");
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        if (sqlite3_close(database_) != SQLITE_OK && !failure_) fail();
        database_ = nullptr;
        return failure_;
    }

private:
    void bind(int parameter, const host::Value &value) {
        if (const auto *text = std::get_if<host::Text>(&value)) {
            const std::string &chosen = settings_.raw ? text->bytes : text->utf8;
            sqlite3_bind_text(insert_, parameter, chosen.data(), static_cast<int>(chosen.size()),
                              SQLITE_STATIC);
        } else if (const auto *number = std::get_if<double>(&value)) {
            sqlite3_bind_double(insert_, parameter, *number);
        } else if (const auto *date = std::get_if<host::CalendarDate>(&value)) {
            const std::string iso = host::FormatIsoDate(*date);
            sqlite3_bind_text(insert_, parameter, iso.data(), static_cast<int>(iso.size()),
                              SQLITE_TRANSIENT);
        } else if (const auto *integer = std::get_if<int32_t>(&value)) {
            sqlite3_bind_int(insert_, parameter, *integer);
        } else {
            sqlite3_bind_null(insert_, parameter);
        }
    }

    bool execute(const std::string &sql) {
        if (failure_) return false;
        if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
            return false;
        }
        return true;
    }

    void fail() {
        if (!failure_) failure_ = std::string("SQLite: ") + sqlite3_errmsg(database_);
    }

    sqlite3 *database_;
    std::string table_;
    WriterSettings settings_;
    sqlite3_stmt *insert_ = nullptr;
    std::optional<std::string> failure_;
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeSqliteWriter(const WriterTarget &target,
                                                             const WriterSettings &settings) {
    const std::string &path = target.path;
    sqlite3 *database = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        std::string reason = database ? sqlite3_errmsg(database) : sqlite3_errstr(opened);
        sqlite3_close(database);
        return host::Error{"SQLite cannot create " + path + ": " + reason};
    }
    // The file is a temporary one that is renamed only when complete, so it
    // needs no rollback journal.
    sqlite3_exec(database, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                 nullptr);
    return std::unique_ptr<RecordWriter>(
        std::make_unique<SqliteWriter>(database, target.table, settings));
}

}  // namespace zazid::rfxdump
